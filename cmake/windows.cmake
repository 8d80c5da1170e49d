# Tarvik.exe, the Win32 implementation of the platform, and the programs that the
# Wine tests run.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR} -c 65001")

# The same program is built for x86 (Tarvik.exe) and, by a second build of these
# sources with the x86-64 compiler (below), for x64 (Tarvik64.exe), which it puts
# beside Tarvik.exe. Its programs carry the manifest with the x64 architecture.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(TARVIK_SUFFIX 64)
  file(READ ${CMAKE_SOURCE_DIR}/resources/tarvik.manifest manifest)
  string(REPLACE "processorArchitecture=\"X86\"" "processorArchitecture=\"amd64\"" manifest "${manifest}")
  string(REPLACE "processorArchitecture=\"x86\"" "processorArchitecture=\"amd64\"" manifest "${manifest}")
  if(manifest MATCHES "processorArchitecture=\"[xX]86\"" OR NOT manifest MATCHES "amd64")
    message(FATAL_ERROR "resources/tarvik.manifest: architecture not found")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tarvik-amd64.manifest CONTENT "${manifest}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/tarvik.manifest)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR} -DTARVIK_AMD64")
  set(TARVIK_OUTPUT_DIR "${CMAKE_BINARY_DIR}" CACHE PATH "Where Tarvik64.exe goes")
else()
  set(TARVIK_SUFFIX "")
  include(ExternalProject)
  ExternalProject_Add(tarvik64
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/x86_64
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DTARVIK_OUTPUT_DIR=${CMAKE_BINARY_DIR}
    # The window floor too, for the benchmark's x64 runs (x86_64/window_floor.exe).
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target Tarvik driver window_floor
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/Tarvik64.exe ${CMAKE_BINARY_DIR}/driver64.exe)
endif()

if(NOT MSVC)
  # Optimised for size: the program is one download, and -O3 bought no measurable start
  # time (bench/). Set here rather than in the cache so that every build folder gets it.
  set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
  # Only Windows' own DLLs at run time: the C++ and GCC run-times go in statically.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# The platform's one real implementation, and the real window over the ui layer.
file(GLOB TARVIK_PLATFORM_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp)
add_library(tarvik_win32 STATIC ${TARVIK_PLATFORM_WIN32_SOURCES})
include(${CMAKE_SOURCE_DIR}/cmake/delayed.cmake)
target_link_libraries(tarvik_win32 PUBLIC tarvik_platform tarvik_pictures
  ${TARVIK_DELAYED_LIBRARIES} uuid shell32 advapi32)
file(GLOB TARVIK_UI_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/win32/*.cpp)
add_library(tarvik_ui_win32 STATIC ${TARVIK_UI_WIN32_SOURCES})
target_link_libraries(tarvik_ui_win32 PUBLIC tarvik_ui tarvik_win32)

add_executable(Tarvik WIN32 startup/main.cpp startup/terminate.cpp startup/throws.cpp
  startup/crash.cpp resources/tarvik.rc)
# windres reports no dependencies: rebuild the resources when a file they embed changes.
file(GLOB TARVIK_RC_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/*.jpg ${CMAKE_SOURCE_DIR}/resources/*.bmp
  ${CMAKE_SOURCE_DIR}/resources/*.ico ${CMAKE_SOURCE_DIR}/resources/*.manifest
  ${CMAKE_SOURCE_DIR}/resources/*.hpp)
set_source_files_properties(resources/tarvik.rc PROPERTIES OBJECT_DEPENDS "${TARVIK_RC_INPUTS}")
target_link_libraries(Tarvik PRIVATE tarvik_startup tarvik_ui_win32)
if(NOT MSVC)
  # The link map is where bench/sizes.py finds what each object adds.
  target_link_options(Tarvik PRIVATE -municode -s
    -Wl,-Map,${CMAKE_BINARY_DIR}/Tarvik${TARVIK_SUFFIX}.map)
endif()
set_target_properties(Tarvik PROPERTIES OUTPUT_NAME Tarvik${TARVIK_SUFFIX})
if(TARVIK_SUFFIX)
  set_target_properties(Tarvik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIK_OUTPUT_DIR})
endif()
# The oldest Windows the program must start on is XP, if only to say it is not
# supported: the headers then refuse a direct call of anything newer, which the
# loader would refuse before our first line runs. Newer entries are looked up at
# run time. The test programs are no such promise.
foreach(target tarvik_win32 tarvik_ui_win32 Tarvik)
  target_compile_definitions(${target} PRIVATE _WIN32_WINNT=0x0501 WINVER=0x0501)
endforeach()

install(TARGETS Tarvik RUNTIME DESTINATION .)
if(NOT TARVIK_SUFFIX)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/Tarvik64.exe DESTINATION .)
endif()
# What ships beside the program: the help text and the example presets.
install(FILES ${CMAKE_SOURCE_DIR}/dist/Help.TXT DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/OEM DESTINATION .)
# The user's manuals, made at build time as plain text that Notepad reads on a
# bare Windows (scripts/manual_text.py): Help.TXT names them by these names.
if(NOT TARVIK_SUFFIX)
  find_program(TARVIK_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(TARVIK_MANUALS)
  foreach(manual "manual.zh-CN.md=Manual-zh.TXT" "manual.md=Manual-en.TXT")
    string(REPLACE "=" ";" manual "${manual}")
    list(GET manual 0 source)
    list(GET manual 1 text)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${text}
      COMMAND ${TARVIK_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/manual_text.py
              ${CMAKE_SOURCE_DIR}/docs/${source} ${CMAKE_BINARY_DIR}/${text}
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${source} ${CMAKE_SOURCE_DIR}/scripts/manual_text.py
      VERBATIM)
    list(APPEND TARVIK_MANUALS ${CMAKE_BINARY_DIR}/${text})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${TARVIK_MANUALS})
  install(FILES ${TARVIK_MANUALS} DESTINATION .)
endif()

# The release archive, Tarvik-<version>.zip: the installed folder's contents at
# its root, so that it unpacks into whatever folder the user makes for it.
#   cmake --build --preset windows --target package
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tarvik)
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Tarvik-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# GoogleTest for the Windows-side tests, built from Debian's sources.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its Notification, which needs threads of the posix model, made of a Windows event.
  target_include_directories(gtest BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/tests/wine/win/gtest_port)
  file(GLOB TARVIK_WINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/win/*_test.cpp)
  if(TARVIK_WINE_TEST_SOURCES)
    # The number readings and formats are also compared with the MinGW run-time's own
    # from_chars and printf, which the program does without.
    add_executable(tarvik_wine_tests ${TARVIK_WINE_TEST_SOURCES} tests/native/numbers_test.cpp
      resources/tarvik.rc)
    target_link_libraries(tarvik_wine_tests PRIVATE tarvik_startup tarvik_ui_win32 gtest gtest_main
      version)  # the tests compare the resource with what the version API reads
    target_compile_definitions(tarvik_wine_tests PRIVATE _WIN32_WINNT=0x0601)
    # A test program is neither shipped nor timed: unoptimised, and its files
    # compiled as one (but the icon test, whose le32 the resources test has too),
    # it takes a third of the time. In one file, a fixture of a file's anonymous
    # namespace is a base of tests GCC then counts as outside it.
    target_compile_options(tarvik_wine_tests PRIVATE -O0 -Wno-subobject-linkage)
    set_target_properties(tarvik_wine_tests PROPERTIES UNITY_BUILD ON)
    set_source_files_properties(tests/wine/win/commands_icon_test.cpp PROPERTIES
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_compile_options(gtest PRIVATE -O0)
  target_compile_options(gtest_main PRIVATE -O0)
endif()

# The Wine tests' driver: the program's operations, run as steps on the real
# platform; it carries the program's resources, as Tarvik.exe does.
file(GLOB TARVIK_DRIVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/driver/*.cpp)
# Its own files are built as the test program above, unoptimised and as one file;
# the crash handler it shares with Tarvik.exe is built as the program's is, beside them.
add_library(driver_crash OBJECT startup/crash.cpp)
target_link_libraries(driver_crash PRIVATE tarvik_startup tarvik_win32)
add_executable(driver ${TARVIK_DRIVER_SOURCES} $<TARGET_OBJECTS:driver_crash> resources/tarvik.rc)
target_include_directories(driver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(driver PRIVATE tarvik_startup tarvik_win32)
foreach(target driver driver_crash)
  target_compile_definitions(${target} PRIVATE _WIN32_WINNT=0x0601)
endforeach()
target_compile_options(driver PRIVATE -O0)
set_target_properties(driver PROPERTIES UNITY_BUILD ON)
if(TARVIK_SUFFIX)
  set_target_properties(driver PROPERTIES OUTPUT_NAME driver64 RUNTIME_OUTPUT_DIRECTORY ${TARVIK_OUTPUT_DIR})
endif()

# Small Windows programs of the harness that act on other processes' windows, a
# planted program and the benchmark's floor, one a file.
file(GLOB TARVIK_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/tools/*.cpp)
foreach(src ${TARVIK_TOOL_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE _WIN32_WINNT=0x0601)
  # The probes of the program's terminate handler and library throws link them.
  if(name STREQUAL "terminate_probe")
    target_sources(${name} PRIVATE startup/terminate.cpp)
  elseif(name STREQUAL "throws_probe")
    target_sources(${name} PRIVATE startup/throws.cpp)
  elseif(name STREQUAL "accreader")
    target_link_libraries(${name} PRIVATE oleacc ole32 oleaut32 uuid)
  elseif(name STREQUAL "window_floor")
    target_sources(${name} PRIVATE tests/wine/tools/window_floor.rc)
    target_link_libraries(${name} PRIVATE comctl32)
  endif()
endforeach()
# The same probe with libstdc++'s own throws, to compare with.
add_executable(throws_probe_library tests/wine/tools/throws_probe.cpp)

# DLLs that the Wine tests plant beside Tarvik.exe under system DLLs' names
# (build/windows/planted/): each leaves a marker file when something loads it.
foreach(name version uxtheme comdlg32)
  add_library(planted_${name} SHARED tests/wine/planted/planted.cpp tests/wine/planted/${name}.def)
  set_target_properties(planted_${name} PROPERTIES OUTPUT_NAME ${name} PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/planted)
endforeach()
