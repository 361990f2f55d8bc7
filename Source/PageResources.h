#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// The page's files, compiled into the module and served to the browser view by path.
namespace PageResources
{
// Answers a request under the resource-provider root. The path is compared exactly,
// with no decoding or normalisation; anything not in the table gets no resource.
std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

// A fresh copy of a stored file, so the browser view owns what it is given.
juce::WebBrowserComponent::Resource makeResource (const char* data, int size, const juce::String& mimeType);
} // namespace PageResources
