find_package(GTest REQUIRED)
include(GoogleTest)

# Everything CTest runs; each test module adds its targets here, and scripts/test.sh builds this one.
add_custom_target(mossglen_all_tests)

# Engine tests link the plug-in's shared code, which already holds the compiled
# JUCE modules, so JUCE is not compiled again for them.
file(GLOB MOSSGLEN_ENGINE_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/engine/*.cpp")
add_executable(mossglen_engine_tests ${MOSSGLEN_ENGINE_TEST_SOURCES})
target_include_directories(mossglen_engine_tests PRIVATE "${MOSSGLEN_JUCE_DIR}/modules" "${CMAKE_SOURCE_DIR}/tests/engine")
target_link_libraries(mossglen_engine_tests PRIVATE Mossglen GTest::gtest)
gtest_discover_tests(mossglen_engine_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS engine TIMEOUT 120)
add_dependencies(mossglen_all_tests mossglen_engine_tests)

include(cmake/HostTests.cmake)
include(cmake/EditorTests.cmake)
include(cmake/PageTests.cmake)

# The state fuzzer is built by clang in a tree of its own (scripts/test.sh); its
# path is handed in so that CTest runs it with the other tests.
set(MOSSGLEN_STATE_FUZZER "" CACHE FILEPATH "Built state fuzzer to run as a test")
if(MOSSGLEN_STATE_FUZZER)
    include(cmake/FuzzTests.cmake)
endif()

# The ThreadSanitizer run of the display feed, built in its own tree like the fuzzer.
include(cmake/TsanTests.cmake)
