#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the editor shows in place of the page when the browser runtime cannot start:
// a title, two lines of explanation and a link to where the runtime comes from.
namespace NoticePage
{
struct Layout
{
    juce::Rectangle<int> title, body, link;
};

// Boxes for an editor of this size: a column at most 640 wide, centred, the link
// 320 x 32 with its top 12 pixels below the body.
Layout layoutFor (int width, int height);

void paint (juce::Graphics& g, int width, int height);

std::unique_ptr<juce::HyperlinkButton> createDownloadLink();

// The texts of this platform's notice: the Windows build names the WebView2 runtime,
// the Linux build the package that carries WebKitGTK's libraries.
struct Texts
{
    const char* title;
    const char* body;
    const char* linkText;
    const char* linkUrl;
};

const Texts& texts();
} // namespace NoticePage
