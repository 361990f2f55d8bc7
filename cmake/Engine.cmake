# The audio engine's sources: the plug-in's shared code and the fuzz build both compile these.
set(MOSSGLEN_ENGINE_SOURCES
    Source/FactoryPresets.cpp
    Source/MonoPlayback.cpp
    Source/ParameterLayout.cpp
    Source/PluginProcessor.cpp
    Source/PluginState.cpp
    Source/SubVoice.cpp)
list(TRANSFORM MOSSGLEN_ENGINE_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")

# Settings every JUCE build of the engine shares.
set(MOSSGLEN_JUCE_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)
