#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces themselves, for what JUCE's host classes do not pass on
// (the factory's class list, the event buses, the program list). The hosting
// code compiled into this program already defines their interface IDs.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wsign-conversion", "-Wextra-semi", "-Wfloat-equal")
#include <public.sdk/source/vst/moduleinfo/moduleinfoparser.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <cstdint>

namespace HostedBundle
{
using ClassWords = std::array<uint32_t, 4>;

// The class IDs as the four 32-bit words that VST3 class IDs are made of;
// 'Brwk' and 'Mgln' are the manufacturer and plug-in codes.
inline constexpr ClassWords componentClassWords { 0xABCDEF01, 0x9182FAEB, 0x4272776B, 0x4D676C6E };
inline constexpr ClassWords controllerClassWords { 0xABCDEF01, 0x1234ABCD, 0x4272776B, 0x4D676C6E };

inline ClassWords wordsOf (const Steinberg::TUID tuid)
{
    const auto fuid = Steinberg::FUID::fromTUID (tuid);
    return { fuid.getLong1(), fuid.getLong2(), fuid.getLong3(), fuid.getLong4() };
}

// The form that moduleinfo.json and hosts' plug-in caches print.
inline juce::String hexOf (const ClassWords& words)
{
    juce::String text;

    for (auto word : words)
        text << juce::String::toHexString ((int) word).paddedLeft ('0', 8).toUpperCase();

    return text;
}

inline juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace HostedBundle
