# Page tests: each tests/page/*.test.mjs file is one CTest case, run by Node's
# test runner. The browser tests drive Debian's Chromium through playwright-core
# (installed in tests/page/node_modules by scripts/setup.sh); the page is served
# from Source/ui/public with JUCE's bridge scripts from the JUCE tree.
find_program(MOSSGLEN_NODE node REQUIRED)

set(MOSSGLEN_PAGE_TEST_DIR "${CMAKE_SOURCE_DIR}/tests/page")
file(GLOB MOSSGLEN_PAGE_TESTS CONFIGURE_DEPENDS "${MOSSGLEN_PAGE_TEST_DIR}/*.test.mjs")

# Node's time limit bounds a whole file and reports which test was running;
# CTest's, a little longer, ends a run that still hangs after that.
foreach(test_file IN LISTS MOSSGLEN_PAGE_TESTS)
    get_filename_component(test_name "${test_file}" NAME_WE)
    add_test(NAME "page.${test_name}"
             COMMAND "${MOSSGLEN_NODE}" --test --test-timeout=480000 "${test_file}"
             WORKING_DIRECTORY "${MOSSGLEN_PAGE_TEST_DIR}")
    set_tests_properties("page.${test_name}" PROPERTIES
        LABELS page
        TIMEOUT 600
        ENVIRONMENT "MOSSGLEN_JUCE_DIR=${MOSSGLEN_JUCE_DIR};MOSSGLEN_PAGE_ARTIFACTS=${CMAKE_BINARY_DIR}/page-artifacts")
endforeach()
