#include "PluginProcessor.h"
#include "StateTextCheck.h"

#include <set>
#include <string_view>

namespace
{
const juce::Identifier uiLanguageProperty { "uiLanguage" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool isSafeXmlText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    // JUCE's UTF-8 reader steps over the bytes that a lead byte announces without
    // looking at them, so the text is checked whole, up to the length it is read to.
    const std::string_view text (static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, length));
    return Mossglen::StateText::isWellFormedUtf8 (text) && Mossglen::StateText::isSafeToParse (text);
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

    // The parameter tree binds a parameter to every child, of any tag, whose "id"
    // names it, one after the other, so the last such child decides its value. A NaN
    // value would pass the parameter's range unclamped; it keeps the current value.
    std::set<juce::String> named;

    for (auto child : newState)
    {
        const auto id = child[idProperty].toString();

        if (auto* current = apvts.getRawParameterValue (id))
        {
            named.insert (id);

            if (child.hasProperty (valueProperty) && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, current->load(), nullptr);
        }
    }

    // The tree also gives each parameter that no child names a fresh child without
    // a value, and so resets it to its default. A child that carries the current
    // value makes such a parameter keep it instead.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (named.count (id) == 0)
            {
                const juce::var current { apvts.getRawParameterValue (id)->load() };
                newState.appendChild (juce::ValueTree (paramType, { { idProperty, id }, { valueProperty, current } }), nullptr);
            }
        }
    }

    apvts.replaceState (newState);

    const auto language = apvts.state.getProperty (uiLanguageProperty);

    if (! language.isVoid())
        uiLanguage = languageIndexFromCode (language.toString());
}
