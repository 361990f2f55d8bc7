#include "PluginProcessor.h"

namespace
{
const juce::Identifier uiLanguageProperty { "uiLanguage" };
}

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
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    const auto language = apvts.state.getProperty (uiLanguageProperty);

    if (! language.isVoid())
        uiLanguage = languageIndexFromCode (language.toString());
}
