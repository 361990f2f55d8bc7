# Host-level tests: a console program that loads the built Mossglen.vst3 bundle
# through JUCE's own VST3 hosting, as a host would. Hosting needs JUCE compiled
# with different settings from the plug-in's, so this target builds JUCE once
# more, with the smallest module set that hosting allows.
juce_add_console_app(mossglen_host_tests PRODUCT_NAME "Mossglen Host Tests")

file(GLOB MOSSGLEN_HOST_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/host/*.cpp")
# Where the keys are, a busy core and a scaled desktop come as the window tests have them.
target_sources(mossglen_host_tests PRIVATE ${MOSSGLEN_HOST_TEST_SOURCES}
    "${CMAKE_SOURCE_DIR}/tests/editor/XWindows.cpp" "${CMAKE_SOURCE_DIR}/tests/editor/BusyCore.cpp"
    "${CMAKE_SOURCE_DIR}/tests/editor/ScaledDesktop.cpp")
target_include_directories(mossglen_host_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/editor")

target_compile_definitions(mossglen_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    MOSSGLEN_VST3_BUNDLE="${MOSSGLEN_VST3_BUNDLE}")

target_link_libraries(mossglen_host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags
    GTest::gtest
    X11
    Xtst)

# The tests load the bundle, so it has to be built first.
add_dependencies(mossglen_host_tests Mossglen_VST3)
add_dependencies(mossglen_all_tests mossglen_host_tests)

# The editor window tests need a display; cmake/EditorTests.cmake runs them inside one.
gtest_discover_tests(mossglen_host_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-EditorInHost*" PROPERTIES LABELS host TIMEOUT 120)
