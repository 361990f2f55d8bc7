# CTest registration of the state fuzzer run.
# A bounded run: a crash, a sanitiser report, a failed check inside the
# fuzzer or one input that runs longer than the per-input timeout (a hang)
# makes it exit non-zero and fails the test. The committed seeds are
# only read; what the run finds goes into the build tree.
set(_mossglen_fuzz_dir "${CMAKE_BINARY_DIR}/state-fuzz")
file(MAKE_DIRECTORY "${_mossglen_fuzz_dir}/corpus" "${_mossglen_fuzz_dir}/artifacts")

add_test(NAME state_fuzzer
    COMMAND "${MOSSGLEN_STATE_FUZZER}"
        -runs=50000
        -max_total_time=60
        -max_len=4096
        -timeout=10
        "-artifact_prefix=${_mossglen_fuzz_dir}/artifacts/"
        "${_mossglen_fuzz_dir}/corpus"
        "${CMAKE_SOURCE_DIR}/tests/fuzz/corpus")
set_tests_properties(state_fuzzer PROPERTIES LABELS fuzz TIMEOUT 300)
