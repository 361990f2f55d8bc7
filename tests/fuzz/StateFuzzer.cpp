#include "PluginProcessor.h"
#include "StateTextCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Feeds arbitrary bytes to setStateInformation. Besides crashes, it aborts when
// a block that must be ignored changes anything, and when a block that the
// processor saved cannot be loaded back to the values it was saved from.
namespace
{
struct Snapshot
{
    std::vector<float> values;
    int uiLanguage = 0;

    // Bitwise, so that a value counts as changed even when it is NaN on one side only.
    bool operator== (const Snapshot& other) const
    {
        return uiLanguage == other.uiLanguage && values.size() == other.values.size()
               && std::memcmp (values.data(), other.values.data(), values.size() * sizeof (float)) == 0;
    }

    bool holdsNaN() const
    {
        return std::any_of (values.begin(), values.end(), [] (float v) { return std::isnan (v); });
    }
};

Snapshot snapshotOf (MossglenAudioProcessor& processor)
{
    Snapshot snapshot;
    snapshot.uiLanguage = processor.uiLanguage;

    for (auto* parameter : processor.getParameters())
        snapshot.values.push_back (parameter->getValue());

    return snapshot;
}

bool isWellFormedUtf8 (const uint8_t* text, int numBytes)
{
    for (int i = 0; i < numBytes;)
    {
        const auto lead = text[i++];
        const auto numExtraBytes = lead < 0x80                   ? 0
                                 : lead >= 0xc2 && lead <= 0xdf ? 1
                                 : lead >= 0xe0 && lead <= 0xef ? 2
                                 : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                                : -1;

        if (numExtraBytes < 0 || numBytes - i < numExtraBytes)
            return false;

        for (int j = 0; j < numExtraBytes; ++j)
            if ((text[i++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

// Blocks that the processor must ignore: text that is not well-formed UTF-8
// (JUCE's parser overreads on cut-off sequences), and anything that does not
// parse to a root element named PARAMETERS in any letter case. Text that the
// processor's own check keeps from JUCE's reader (deep nesting, document type
// declarations, processing instructions in the root, unknown entities) is kept
// from it here too, as the reader can hang or overflow its stack on it; such a
// block must be ignored as well.
bool isIgnoredBlock (const void* data, size_t size)
{
    if (size > 8)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto numBytes = std::min ((int) size - 8, length);

        if (length > 0 && ! isWellFormedUtf8 (static_cast<const uint8_t*> (data) + 8, numBytes))
            return true;

        if (length > 0 && ! Mossglen::StateText::isSafeToParse ({ static_cast<const char*> (data) + 8, (size_t) numBytes }))
            return true;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS");
}

struct Harness
{
    Harness()
    {
        // Every parameter away from its default, so that a load that resets one shows.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);

        processor.uiLanguage = 1;
        processor.getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MossglenAudioProcessor processor;
    juce::MemoryBlock baseline;
};

Harness& harness()
{
    // Never destroyed: libFuzzer may exit from inside a run.
    static auto* instance = new Harness();
    return *instance;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void saveAndReload (MossglenAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    check (! isIgnoredBlock (saved.getData(), saved.getSize()));
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& h = harness();
    auto& processor = h.processor;

    // Each input starts from the same state, so a crash reproduces from its input alone.
    processor.setStateInformation (h.baseline.getData(), (int) h.baseline.getSize());
    const auto before = snapshotOf (processor);

    const auto ignored = isIgnoredBlock (data, size);
    processor.setStateInformation (data, (int) size);

    // The baseline holds no NaN, and no load may bring one in.
    check (! snapshotOf (processor).holdsNaN());

    if (ignored)
    {
        check (snapshotOf (processor) == before);
        return 0;
    }

    // A block that was taken in may be odd XML (repeated attributes, for one) that
    // does not survive JUCE's writer unchanged; a block that the processor wrote
    // itself must load back to exactly what it was saved from.
    saveAndReload (processor);
    const auto reloaded = snapshotOf (processor);
    saveAndReload (processor);
    check (snapshotOf (processor) == reloaded);
    return 0;
}
