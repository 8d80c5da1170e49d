# cmake -DNAME= -DDEF= -DOUT= -DDLLTOOL= -DOBJCOPY= -DAR= -DPROCESSOR= -P delaylib.cmake
# A delay-import library from a .def, with its table slots moved out of .idata
# (see delayed.cmake). The head's slots, the functions' and the terminator sort in
# that order (a, b, c), so each table stays one array. The library's own name
# names its descriptor and helper symbols, so it must differ for every DLL.
set(work ${OUT}.d)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(READ ${DEF} text)
# A name marked "; x86" or "; x64" is that build's only (the window-data calls,
# which x86 headers map to the 32-bit names).
if(PROCESSOR MATCHES "86$")
  string(REGEX REPLACE "[^\n]*; x64[^\n]*\n" "" text "${text}")
else()
  string(REGEX REPLACE "[^\n]*; x86[^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "@[0-9]+" "" text "${text}")  # no stdcall decoration on x86-64
endif()
string(REGEX REPLACE " *; x(86|64)" "" text "${text}")
file(WRITE ${work}/${NAME}.def "${text}")
execute_process(COMMAND ${DLLTOOL} --input-def ${NAME}.def --output-delaylib ${NAME}_delayed.a -k
  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${AR} x ${NAME}_delayed.a WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB objects ${work}/*.o)
foreach(object ${objects})
  if(object MATCHES "_h\\.o$")
    set(order a)
  elseif(object MATCHES "_t\\.o$")
    set(order c)
  else()
    set(order b)
  endif()
  execute_process(COMMAND ${OBJCOPY}
    --rename-section ".idata$4=.data$delayed_${NAME}_4${order}"
    --rename-section ".idata$5=.data$delayed_${NAME}_5${order}"
    --rename-section ".idata$6=.data$delayed_${NAME}_6"
    --rename-section ".idata$7=.data$delayed_${NAME}_7"
    ${object} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${OUT})
execute_process(COMMAND ${AR} rcs ${OUT} ${objects} COMMAND_ERROR_IS_FATAL ANY)
