# The audio engine's sources: the plug-in's shared code and the fuzz build both compile these.
set(MOSSGLEN_ENGINE_SOURCES
    Source/FactoryPresets.cpp
    Source/MonoPlayback.cpp
    Source/ParameterLayout.cpp
    Source/PluginProcessor.cpp
    Source/PluginState.cpp
    Source/StateTextCheck.cpp
    Source/SubSynthesiser.cpp
    Source/SubVoice.cpp
    Source/VoiceGroup.cpp
    Source/VoiceMaths.cpp)
list(TRANSFORM MOSSGLEN_ENGINE_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")

# Settings every JUCE build of the engine shares.
set(MOSSGLEN_JUCE_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

# glibc's vector maths library (x86-64): the voice computes the filter's tan and exp2 for
# a whole run of samples at once through it. Elsewhere the voice keeps its scalar loops.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES mvec)
check_cxx_source_compiles([=[
#include <immintrin.h>
#if ! (defined (__GLIBC__) && defined (__x86_64__))
#error no libmvec here
#endif
extern "C" __m128d _ZGVbN2v_tan (__m128d);
int main() { return (int) _mm_cvtsd_f64 (_ZGVbN2v_tan (_mm_set1_pd (0.5))); }
]=] MOSSGLEN_HAVE_LIBMVEC)
unset(CMAKE_REQUIRED_LIBRARIES)

if(MOSSGLEN_HAVE_LIBMVEC)
    set(MOSSGLEN_ENGINE_DEFINITIONS MOSSGLEN_USE_LIBMVEC=1)
    set(MOSSGLEN_ENGINE_LIBRARIES mvec)
endif()
