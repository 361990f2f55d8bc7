/*
 * Draws the notice's background, title and body, and makes the link button that goes with them.
 * layoutFor is the one source of geometry: paint takes the title and body boxes from it, while the
 * editor places the button in the link box, so text and button stay aligned at any size only if
 * both are given the same width and height. Nothing is kept between calls except the constant
 * texts.
 */
#include "NoticePage.h"

namespace NoticePage
{
namespace
{
const juce::Colour background{ 0xfff5e6d3 };
const juce::Colour titleInk{ 0xff3c2f2f };
const juce::Colour bodyInk{ 0xff5c4033 };
const juce::Colour linkInk{ 0xff3c5c1a };

// The link is placed from the middle of the editor, not from the body, so a change to blockHeight,
// bodyGap or bodyHeight moves or stretches the body without moving the link, and linkDrop has to
// follow.
constexpr int maxTextWidth = 640, sideMargin = 24;
constexpr int blockHeight = 220;
constexpr int titleHeight = 40, bodyGap = 12, bodyHeight = 110;
constexpr int linkWidth = 320, linkHeight = 32, linkDrop = 40;
} // namespace

Layout layoutFor (int width, int height)
{
    // At a width of 1000 the column is 640 wide from x = 180; at 500 it is 452 wide from x = 24.
    // The cap takes over from 688 upwards.
    const auto textWidth = juce::jmin (width - 2 * sideMargin, maxTextWidth);
    const auto x = (width - textWidth) / 2;
    // For a height of 600 this gives 190: the title spans 150 to 190, the body 202 to 312 and the
    // link 324 to 356.
    const auto top = (height - blockHeight) / 2;

    return { { x, top - titleHeight, textWidth, titleHeight },
             { x, top + bodyGap, textWidth, bodyHeight },
             { (width - linkWidth) / 2, (height - linkHeight) / 2 + linkDrop, linkWidth, linkHeight } };
}

const Texts& texts()
{
#if JUCE_WINDOWS
    static const Texts windows{ "Mossglen needs Microsoft Edge WebView2",
                                "The interface is drawn with the WebView2 Runtime, which could not start on this computer. "
                                "Install it, then close and reopen the plugin window.\n"
                                "The synth itself keeps working: it plays, and host automation still reaches every parameter.",
                                "Download the WebView2 Runtime", "https://developer.microsoft.com/microsoft-edge/webview2/" };
    return windows;
#else
    static const Texts webKitGtk{ "Mossglen needs WebKitGTK",
                                  "The interface is drawn with WebKitGTK, which could not start on this computer. "
                                  "Install the package libwebkit2gtk-4.1-dev, then close and reopen the plugin window.\n"
                                  "The synth itself keeps working: it plays, and host automation still reaches every parameter.",
                                  "About WebKitGTK", "https://webkitgtk.org/" };
    return webKitGtk;
#endif
}

void paint (juce::Graphics& g, int width, int height)
{
    const auto layout = layoutFor (width, height);

    g.fillAll (background);

    g.setColour (titleInk);
    g.setFont (juce::FontOptions (26.0f, juce::Font::bold));
    // Up to two lines; the scale of 0 leaves the limit on squeezing the text to JUCE's default.
    g.drawFittedText (texts().title, layout.title, juce::Justification::centred, 2, 0.0f);

    g.setColour (bodyInk);
    g.setFont (juce::FontOptions (17.0f, juce::Font::plain));
    g.drawFittedText (texts().body, layout.body, juce::Justification::centred, 5, 0.0f);
}

std::unique_ptr<juce::HyperlinkButton> createDownloadLink()
{
    auto link = std::make_unique<juce::HyperlinkButton> (texts().linkText, juce::URL (texts().linkUrl));
    // The false keeps the font at 17 instead of letting the button resize it to its own height.
    link->setFont (juce::FontOptions (17.0f, juce::Font::underlined), false, juce::Justification::horizontallyCentred);
    link->setColour (juce::HyperlinkButton::textColourId, linkInk);
    return link;
}
} // namespace NoticePage
