# Figures for speed targets; not a test. Run: build/mossglen_bench
add_executable(mossglen_bench "${CMAKE_SOURCE_DIR}/benchmarks/EngineBench.cpp")
target_include_directories(mossglen_bench PRIVATE "${MOSSGLEN_JUCE_DIR}/modules")
target_link_libraries(mossglen_bench PRIVATE Mossglen)

# The real window's cost and key latency: the built bundle's editor opened by a host in a window.
# Hosting needs JUCE built with the host tests' settings (cmake/HostTests.cmake), so this target
# compiles JUCE once more; scripts/bench.sh builds it and runs it under a display of its own. The
# hosting code it shares with the host tests reports through GoogleTest, so it needs that too.
find_package(GTest QUIET)
if(GTest_FOUND)
    juce_add_console_app(mossglen_window_bench PRODUCT_NAME "mossglen_window_bench")
    set_target_properties(mossglen_window_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
    target_sources(mossglen_window_bench PRIVATE
        "${CMAKE_SOURCE_DIR}/benchmarks/WindowBench.cpp"
        "${CMAKE_SOURCE_DIR}/tests/host/HostedBundle.cpp"
        "${CMAKE_SOURCE_DIR}/tests/host/EditorHosting.cpp")
    target_include_directories(mossglen_window_bench PRIVATE "${CMAKE_SOURCE_DIR}/tests/host")
    target_compile_definitions(mossglen_window_bench PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        MOSSGLEN_VST3_BUNDLE="${MOSSGLEN_VST3_BUNDLE}")
    target_link_libraries(mossglen_window_bench PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        GTest::gtest)
    add_dependencies(mossglen_window_bench Mossglen_VST3)
endif()
