# Import libraries that bind a DLL on the first call of one of its functions, for
# the DLLs that only the window and the pictures need: an unattended run that
# draws nothing never loads them. Each is made by dlltool from cmake/delayed/*.def
# (the functions called, nothing more). The helper loads the DLL by its bare name,
# which is safe only for KnownDLLs, as all of these are.
#
# This toolchain's delay-import objects put their slots into the sections of the
# ordinary import table, where the loader leaves them null (a call then jumps to
# address 0); cmake/delaylib.cmake moves them into ordered .data sections of their own.
if(MSVC)  # its linker has /DELAYLOAD of its own
  set(TARVIK_DELAYED_LIBRARIES user32 gdi32 ole32 oleaut32)
  return()
endif()
# The binutils of the compiler's own target: i686-w64-mingw32-g++-win32 gives i686-w64-mingw32-.
get_filename_component(compiler ${CMAKE_CXX_COMPILER} NAME)
string(REGEX REPLACE "g\\+\\+.*$" "" prefix ${compiler})
find_program(TARVIK_DLLTOOL NAMES ${prefix}dlltool REQUIRED)
find_program(TARVIK_OBJCOPY NAMES ${prefix}objcopy REQUIRED)
find_program(TARVIK_AR NAMES ${prefix}ar REQUIRED)

set(TARVIK_DELAYED_LIBRARIES)
foreach(name user32 gdi32 ole32 oleaut32)
  set(def ${CMAKE_SOURCE_DIR}/cmake/delayed/${name}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayed/lib${name}_delayed.a)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDEF=${def} -DOUT=${lib}
      -DDLLTOOL=${TARVIK_DLLTOOL} -DOBJCOPY=${TARVIK_OBJCOPY} -DAR=${TARVIK_AR}
      -DPROCESSOR=${CMAKE_SYSTEM_PROCESSOR} -P ${CMAKE_SOURCE_DIR}/cmake/delaylib.cmake
    DEPENDS ${def} ${CMAKE_SOURCE_DIR}/cmake/delaylib.cmake
    COMMENT "Delay-import library for ${name}")
  add_custom_target(delayed_${name} DEPENDS ${lib})
  add_library(tarvik_delayed_${name} STATIC IMPORTED)
  set_target_properties(tarvik_delayed_${name} PROPERTIES IMPORTED_LOCATION ${lib})
  add_dependencies(tarvik_delayed_${name} delayed_${name})
  list(APPEND TARVIK_DELAYED_LIBRARIES tarvik_delayed_${name})
endforeach()
