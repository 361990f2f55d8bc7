#include "PluginProcessor.h"

#include <string_view>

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

// JUCE's XML reader recurses once per nesting level, so a crafted block could
// exhaust the stack of the thread that loads it. Our own blocks nest two levels
// deep and declare no document type. The depth is measured the way the reader
// sees the markup: comments, processing instructions and CDATA sections are
// skipped, quoted attribute values may hold any character, and an element that
// closes itself with "/>" adds no level. A document type declaration is refused
// outright: the markup its entities define is parsed where they are used, out of
// sight of this count.
bool nestsShallowly (const char* text, int numBytes)
{
    constexpr int maximumDepth = 64;
    const std::string_view xml (text, (size_t) numBytes);

    const auto skipPast = [&xml] (size_t from, std::string_view terminator)
    {
        const auto end = xml.find (terminator, from);
        return end == std::string_view::npos ? xml.size() : end + terminator.size();
    };

    int depth = 0;

    for (size_t i = xml.find ('<'); i < xml.size(); i = xml.find ('<', i))
    {
        const auto markup = xml.substr (i);

        if (markup.substr (0, 4) == "<!--")
        {
            i = skipPast (i + 4, "-->");
        }
        else if (markup.substr (0, 9) == "<![CDATA[")
        {
            i = skipPast (i + 9, "]]>");
        }
        else if (markup.substr (0, 2) == "<?")
        {
            i = skipPast (i + 2, "?>");
        }
        else if (markup.substr (0, 2) == "<!")
        {
            return false;
        }
        else if (markup.substr (0, 2) == "</")
        {
            --depth;
            i = skipPast (i + 2, ">");
        }
        else
        {
            auto end = i + 1;
            char quote = 0;

            for (; end < xml.size(); ++end)
            {
                const auto c = xml[end];

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            const auto closesItself = end < xml.size() && xml[end - 1] == '/';

            if (! closesItself && ++depth > maximumDepth)
                return false;

            i = end + 1;
        }
    }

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
    return isWellFormedUtf8 (text, numBytes) && nestsShallowly (text, numBytes);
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
