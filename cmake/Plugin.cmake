include(cmake/Editor.cmake)

juce_add_plugin(Mossglen
    COMPANY_NAME "Brenwick Audio"
    PRODUCT_NAME "Mossglen"
    BUNDLE_ID com.brenwick.mossglen
    VERSION 1.7.4
    PLUGIN_MANUFACTURER_CODE Brwk
    PLUGIN_CODE Mgln
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_WEB_BROWSER TRUE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Mossglen PRIVATE ${MOSSGLEN_ENGINE_SOURCES} ${MOSSGLEN_EDITOR_SOURCES})
target_include_directories(Mossglen PUBLIC "${CMAKE_SOURCE_DIR}/Source")

# The window is a web page, so the plug-in's JUCE has the browser that the engine-only builds leave out.
set(_mossglen_plugin_definitions ${MOSSGLEN_JUCE_DEFINITIONS})
list(REMOVE_ITEM _mossglen_plugin_definitions JUCE_WEB_BROWSER=0)

# PUBLIC, so that the tests and benchmarks that link the shared code see the same JUCE configuration
# and the same engine headers.
target_compile_definitions(Mossglen PUBLIC ${_mossglen_plugin_definitions} JUCE_WEB_BROWSER=1 ${MOSSGLEN_ENGINE_DEFINITIONS})

target_link_libraries(Mossglen
    PRIVATE
        MossglenPageData
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        ${MOSSGLEN_ENGINE_LIBRARIES}
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

set(MOSSGLEN_VST3_BUNDLE "$<TARGET_FILE_DIR:Mossglen_VST3>/../..")

# The browser view's helper watch learns which pipes and which process a view makes from the module's
# own calls of pipe and fork, which the linker hands to it (Source/HelperWatch.cpp); the host's calls
# and those of other libraries are not affected. Wherever the shared code is linked into a binary.
target_link_options(Mossglen INTERFACE "LINKER:--wrap=pipe" "LINKER:--wrap=fork")
