# The clang/libFuzzer build of the engine's state loading.
# Only the fuzzer carries the sanitiser flags; the JUCE modules it links are
# compiled into it, so the parser under test is instrumented as well.
juce_add_console_app(mossglen_state_fuzzer PRODUCT_NAME "Mossglen State Fuzzer")

target_sources(mossglen_state_fuzzer PRIVATE
    "${CMAKE_SOURCE_DIR}/tests/fuzz/StateFuzzer.cpp"
    ${MOSSGLEN_ENGINE_SOURCES})

target_include_directories(mossglen_state_fuzzer PRIVATE "${CMAKE_SOURCE_DIR}/Source")
target_compile_definitions(mossglen_state_fuzzer PRIVATE ${MOSSGLEN_JUCE_DEFINITIONS} ${MOSSGLEN_ENGINE_DEFINITIONS})

target_link_libraries(mossglen_state_fuzzer PRIVATE
    ${MOSSGLEN_ENGINE_LIBRARIES}
    juce::juce_audio_processors
    juce::juce_dsp)

# -O1, as libFuzzer's own builds use it: the instrumented JUCE compiles in about two thirds of
# the time of -O3, and line tables (-g1) are all a sanitiser's report needs. JUCE's recommended
# flags are left out, as their -O3 would come last on the command line and win.
set(_mossglen_fuzz_flags -fsanitize=fuzzer,address -fno-omit-frame-pointer -O1 -g1)
target_compile_options(mossglen_state_fuzzer PRIVATE ${_mossglen_fuzz_flags})
target_link_options(mossglen_state_fuzzer PRIVATE ${_mossglen_fuzz_flags})

# At the top of the tree, where scripts/test.sh hands it to the main build.
set_target_properties(mossglen_state_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
