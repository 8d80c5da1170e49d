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
target_link_libraries(tarvik_native_tests PRIVATE tarvik_startup tarvik_pictures GTest::gtest GTest::gtest_main PkgConfig::HIVEX)
# Most of a test file's compile is GoogleTest's header and the fakes': parsed once.
target_precompile_headers(tarvik_native_tests PRIVATE <gtest/gtest.h> tests/fakes/fake_platform.hpp)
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

# Each file is one test, or, when its cases take long one after another, several
# that run side by side: shard k of n runs every n-th case from the k-th on
# (tests/wine/conftest.py), so a case added to the file lands in one of them. The
# number of shards of each long file, and only here:
set(TARVIK_WINE_SHARDS
  test_target=8 test_interrupted=7 test_unattended=5 test_lock_screen=4 test_windows10=3
  test_quiet=4 test_loaders=4 test_pictures=4 test_dialogs=3 test_window=3 test_apply=3
  test_links=3 test_commands=2 test_backup=2 test_modal_boxes=2 test_probe=2
  test_stale_hives=2 test_window_scale=4 test_fitted_pictures=4 test_profile_encodings=3
  test_check=3 test_failed_write=3 test_metafiles=2)
file(GLOB TARVIK_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/test_*.py)
foreach(test ${TARVIK_WINE_TESTS})
  get_filename_component(name ${test} NAME_WE)
  set(shards 1)
  foreach(entry ${TARVIK_WINE_SHARDS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(shard RANGE 1 ${shards})
    set(env "${TARVIK_WINE_ENV}")
    if(shards GREATER 1)
      set(test_name wine_${name}_${shard}of${shards})
      list(APPEND env TARVIK_SHARD=${shard}/${shards})
    else()
      set(test_name wine_${name})
    endif()
    add_test(NAME ${test_name} COMMAND ${PYTHON3} -m pytest -q -p no:cacheprovider ${test})
    set_tests_properties(${test_name} PROPERTIES
      LABELS wine FIXTURES_REQUIRED wine_prefixes ENVIRONMENT "${env}" TIMEOUT 900)
  endforeach()
endforeach()

# CTest starts the longest tests first by the times it keeps of the last run
# (Testing/Temporary/CTestCostData.txt); a new build folder starts from these, each
# Wine test's seconds run alone, so that no long one starts last and holds the end.
set(TARVIK_CTEST_COSTS ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
if(NOT EXISTS ${TARVIK_CTEST_COSTS})
  configure_file(${CMAKE_SOURCE_DIR}/tests/wine/costs.txt ${TARVIK_CTEST_COSTS} COPYONLY)
endif()
