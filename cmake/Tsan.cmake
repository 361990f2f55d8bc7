# The ThreadSanitizer build of the display feed: the engine, the display analyser and the
# test that drives them from two threads. The JUCE modules it links are compiled into it
# with the same flags, so the framework's locks and queues are seen too. -O1 keeps the
# instrumented build quick to compile and the reports readable; JUCE's recommended flags are left
# out, as their -O3 would come last on the command line and win.
juce_add_console_app(mossglen_tsan_display_feed PRODUCT_NAME "Mossglen Display Feed Thread Test")

target_sources(mossglen_tsan_display_feed PRIVATE
    "${CMAKE_SOURCE_DIR}/tests/tsan/DisplayFeedThreadTest.cpp"
    ${MOSSGLEN_ENGINE_SOURCES})

target_include_directories(mossglen_tsan_display_feed PRIVATE "${CMAKE_SOURCE_DIR}/Source")
target_compile_definitions(mossglen_tsan_display_feed PRIVATE ${MOSSGLEN_JUCE_DEFINITIONS} ${MOSSGLEN_ENGINE_DEFINITIONS})

target_link_libraries(mossglen_tsan_display_feed PRIVATE
    ${MOSSGLEN_ENGINE_LIBRARIES}
    juce::juce_audio_processors
    juce::juce_dsp)

set(_mossglen_tsan_flags -fsanitize=thread -O1 -g1 -fno-omit-frame-pointer)
target_compile_options(mossglen_tsan_display_feed PRIVATE ${_mossglen_tsan_flags})
target_link_options(mossglen_tsan_display_feed PRIVATE -fsanitize=thread)

# At the top of the tree, where scripts/test.sh hands it to the main build.
set_target_properties(mossglen_tsan_display_feed PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
