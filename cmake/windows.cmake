# Tarvik.exe, the Win32 implementation of the platform, and the programs that the
# Wine tests run.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR} -c 65001")

if(NOT MSVC)
  # Optimised for size: the program is one download, and -O3 bought no measurable start
  # time (bench/). Set here rather than in the cache so that every build folder gets it.
  set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
  # Only Windows' own DLLs at run time: the C++ and GCC run-times go in statically.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

file(GLOB TARVIK_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/win32/*.cpp)
add_library(tarvik_win32 STATIC ${TARVIK_WIN32_SOURCES})
target_link_libraries(tarvik_win32 PUBLIC tarvik_core
  ole32 oleaut32 uuid comctl32 comdlg32 gdi32 user32 shell32 advapi32 version)

add_executable(Tarvik WIN32 startup/main.cpp startup/terminate.cpp resources/tarvik.rc)
# windres reports no dependencies: rebuild the resources when a file they embed changes.
file(GLOB TARVIK_RC_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/*.jpg ${CMAKE_SOURCE_DIR}/resources/*.bmp
  ${CMAKE_SOURCE_DIR}/resources/*.ico ${CMAKE_SOURCE_DIR}/resources/*.manifest
  ${CMAKE_SOURCE_DIR}/resources/*.hpp)
set_source_files_properties(resources/tarvik.rc PROPERTIES OBJECT_DEPENDS "${TARVIK_RC_INPUTS}")
target_link_libraries(Tarvik PRIVATE tarvik_win32)
if(NOT MSVC)
  target_link_options(Tarvik PRIVATE -municode -s)
endif()
set_target_properties(Tarvik PROPERTIES OUTPUT_NAME Tarvik)

install(TARGETS Tarvik RUNTIME DESTINATION .)
# What ships beside the program: the help text and the example presets.
install(FILES ${CMAKE_SOURCE_DIR}/dist/Help.TXT DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/OEM DESTINATION .)

# GoogleTest for the Windows-side tests, built from Debian's sources.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  file(GLOB TARVIK_WINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/win/*_test.cpp)
  if(TARVIK_WINE_TEST_SOURCES)
    add_executable(tarvik_wine_tests ${TARVIK_WINE_TEST_SOURCES} resources/tarvik.rc)
    target_link_libraries(tarvik_wine_tests PRIVATE tarvik_win32 gtest gtest_main)
  endif()
endif()

# Small Windows programs of the test harness (probes, UI driver, benchmark floor).
file(GLOB TARVIK_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/tools/*.cpp)
foreach(src ${TARVIK_TOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tarvik_win32)
  # Tools that drive the program's own operations need its resources.
  if(name MATCHES "_tool$")
    target_sources(${name} PRIVATE resources/tarvik.rc)
  endif()
  # The probe of the program's terminate handler links the handler itself.
  if(name STREQUAL "terminate_probe")
    target_sources(${name} PRIVATE startup/terminate.cpp)
  endif()
endforeach()
