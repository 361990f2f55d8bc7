#include "PluginProcessor.h"

namespace
{
const juce::Identifier uiLanguageProperty { "uiLanguage" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// JUCE's UTF-8 reader steps over the bytes that a lead byte announces without
// looking at them, so a sequence cut off at the end of the text sends the XML
// parser past the end of its buffer; CharPointer_UTF8::isValidString does not
// check continuation bytes, so it lets such text through. A block that this
// code wrote is always well-formed UTF-8, so refusing anything else loses no
// saved state.
bool isWellFormedUtf8 (const char* text, int numBytes)
{
    for (int i = 0; i < numBytes;)
    {
        const auto lead = (uint8_t) text[i++];

        if (lead < 0x80)
            continue;

        const auto numExtraBytes = lead >= 0xc2 && lead <= 0xdf ? 1
                                 : lead >= 0xe0 && lead <= 0xef ? 2
                                 : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                                : -1;

        if (numExtraBytes < 0 || numBytes - i < numExtraBytes)
            return false;

        for (int j = 0; j < numExtraBytes; ++j)
            if (((uint8_t) text[i++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

// JUCE's XML reader recurses once per nesting level, so a crafted block of
// deeply nested elements would exhaust the stack of the thread that loads it.
// Our own blocks hold one element per parameter; counting every element start
// bounds the depth without having to follow the parser's grammar.
bool hasFewElements (const char* text, int numBytes)
{
    constexpr int maximumElements = 1024;
    int elements = 0;

    for (int i = 0; i + 1 < numBytes; ++i)
        if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!' && ++elements > maximumElements)
            return false;

    return true;
}

bool isSafeXmlText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = std::min (sizeInBytes - 8, length);
    return isWellFormedUtf8 (text, numBytes) && hasFewElements (text, numBytes);
}
} // namespace

int MossglenAudioProcessor::languageIndexFromCode (const juce::String& code)
{
    if (code == "zh-Hans")
        return 2;

    return code == "fr" ? 1 : 0;
}

juce::String MossglenAudioProcessor::languageCodeFromIndex (int index)
{
    switch (index)
    {
        case 2:  return "zh-Hans";
        case 1:  return "fr";
        default: return "en";
    }
}

void MossglenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (uiLanguageProperty, languageCodeFromIndex (uiLanguage), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MossglenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeXmlText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    // The parameter tree gives each parameter that no loaded child names a fresh
    // child without a value, and so resets it to its default. A child that carries
    // the current value makes such a parameter keep it instead. A value of NaN
    // would pass the parameter's range unclamped, so it is treated as absent too.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();
            const juce::var current { apvts.getRawParameterValue (id)->load() };
            auto child = newState.getChildWithProperty (idProperty, id);

            if (! child.isValid())
                newState.appendChild (juce::ValueTree (paramType, { { idProperty, id }, { valueProperty, current } }), nullptr);
            else if (child.hasProperty (valueProperty) && std::isnan ((double) child[valueProperty]))
                child.setProperty (valueProperty, current, nullptr);
        }
    }

    apvts.replaceState (newState);

    const auto language = apvts.state.getProperty (uiLanguageProperty);

    if (! language.isVoid())
        uiLanguage = languageIndexFromCode (language.toString());
}
