# Native unit tests of the portable core, and the Wine tests registered with CTest.
enable_testing()
find_package(GTest REQUIRED)

file(GLOB TARVIK_NATIVE_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/native/*.cpp ${CMAKE_SOURCE_DIR}/tests/fakes/*.cpp)
add_executable(tarvik_native_tests ${TARVIK_NATIVE_TEST_SOURCES})
target_include_directories(tarvik_native_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(tarvik_native_tests PRIVATE
  TARVIK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/native/data")
# libhivex: an offline target's registry as a real Windows hive file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HIVEX REQUIRED IMPORTED_TARGET hivex)
target_link_libraries(tarvik_native_tests PRIVATE tarvik_startup GTest::gtest GTest::gtest_main PkgConfig::HIVEX)
include(GoogleTest)
gtest_discover_tests(tarvik_native_tests PROPERTIES LABELS native)


# The Wine tests run the Windows build; it lives beside this one.
set(TARVIK_WINDOWS_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/windows" CACHE PATH
  "Build folder of the Windows preset")
find_program(PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)

add_test(NAME layers_depend_one_way
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})
set_tests_properties(layers_depend_one_way PROPERTIES LABELS native)
# The two manuals against each other and against the program's own tables and texts.
add_test(NAME manuals_agree
  COMMAND ${PYTHON3} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/docs/test_manuals.py)
set_tests_properties(manuals_agree PROPERTIES LABELS native)
set(TARVIK_WINE_WORK "${CMAKE_BINARY_DIR}/wine" CACHE PATH
  "Where the Wine tests keep their template prefixes and per-test copies")
set(TARVIK_WINE_ENV
  TARVIK_WINDOWS_BUILD=${TARVIK_WINDOWS_BUILD_DIR}
  TARVIK_SOURCE=${CMAKE_SOURCE_DIR}
  TARVIK_WINE_WORK=${TARVIK_WINE_WORK})

add_test(NAME wine_templates
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tests/wine/winehost.py templates)
set_tests_properties(wine_templates PROPERTIES
  LABELS wine FIXTURES_SETUP wine_prefixes ENVIRONMENT "${TARVIK_WINE_ENV}" TIMEOUT 600)

# The release archive is made from the Windows build, as the Wine tests run it.
add_test(NAME release_archive
  COMMAND ${PYTHON3} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/release/test_archive.py)
set_tests_properties(release_archive PROPERTIES LABELS windows TIMEOUT 900 ENVIRONMENT
  "${TARVIK_WINE_ENV};TARVIK_CMAKE=${CMAKE_COMMAND};TARVIK_CPACK=${CMAKE_CPACK_COMMAND}")

file(GLOB TARVIK_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/test_*.py)
foreach(test ${TARVIK_WINE_TESTS})
  get_filename_component(name ${test} NAME_WE)
  add_test(NAME wine_${name}
    COMMAND ${PYTHON3} -m pytest -q -p no:cacheprovider ${test})
  set_tests_properties(wine_${name} PROPERTIES
    LABELS wine FIXTURES_REQUIRED wine_prefixes ENVIRONMENT "${TARVIK_WINE_ENV}" TIMEOUT 900)
endforeach()
