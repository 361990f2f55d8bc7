#include "EditorHosting.h"
#include "HostedBundle.h"
#include "ScaledDesktop.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>

// The built bundle's editor on a HiDPI desktop and in a host that scales its window, used as a person
// uses it: what the window shows is compared with the window on an unscaled desktop, and real X
// presses and drags land where the page draws its controls.

using namespace EditorHosting;

namespace
{
// The page's size in the editor's units, and places on it in those units: the lower half of the
// keyboard's last key, C5, and the middle of the cutoff knob.
constexpr int pageWidth = 1180, pageHeight = 1000;
const juce::Point<float> lastKey{ 1112.0f, 950.0f }, cutoffKnob{ 580.0f, 474.0f };
constexpr int lastKeyNote = 72;

// A colour counts as changed beyond what anti-aliasing and rounding change.
constexpr int colourTolerance = 24;

juce::Rectangle<int> screenArea (OpenEditor& host)
{
    auto* peer = host.editor->getPeer();
    const auto origin = XWindows::screenOrigin ((XWindows::Window) (juce::pointer_sized_uint) peer->getNativeHandle())
                        + peer->getComponent().getLocalPoint (host.editor.get(), juce::Point<int>());
    return host.editor->getLocalBounds().withPosition (origin);
}

// A point of the page, in the editor's units, on the screen: the window holds the page at the scale
// that the host gave the plug-in.
juce::Point<int> screenPointOf (OpenEditor& host, juce::Point<float> units)
{
    const auto area = screenArea (host);
    return area.getTopLeft() + (units * ((float) area.getWidth() / (float) pageWidth)).roundToInt();
}

// The window's picture at the page's own size, or smaller.
juce::Image pageImage (OpenEditor& host, int width = pageWidth)
{
    const auto image = XWindows::grabScreen (screenArea (host));
    return image.getWidth() == width ? image : image.rescaled (width, width * pageHeight / pageWidth, juce::Graphics::highResamplingQuality);
}

bool isBlank (const juce::Image& image)
{
    if (! image.isValid())
        return true;

    juce::Image oneColour (image.getFormat(), image.getWidth(), image.getHeight(), false);
    oneColour.clear (oneColour.getBounds(), image.getPixelAt (0, 0));
    return XWindows::shareOfDifferentPixels (image, oneColour, colourTolerance) < 0.01;
}

// The window once the page has drawn itself and stays as it is: nothing moves on it while no block
// is rendered and the pointer is away. A blank view holds one colour.
juce::Image settledPageImage (OpenEditor& host)
{
    juce::Image last;
    int unchanged = 0;

    pumpUntil (
        [&]
        {
            EditorHosting::pumpUntil ([] { return false; }, 250);
            const auto image = pageImage (host);
            unchanged = ! isBlank (image) && XWindows::shareOfDifferentPixels (image, last, 0) <= 0.0 ? unchanged + 1 : 0;
            last = image;
            return unchanged >= 4;
        },
        2 * patienceMs);

    EXPECT_GE (unchanged, 4) << "the page never settled";
    return last;
}

// Waits until the window shows the page as the reference shows it, both at the reference's size;
// returns the share of pixels that differ at the end.
double waitUntilPageLooksLike (OpenEditor& host, const juce::Image& reference, double allowedShare)
{
    auto share = 1.0;
    pumpUntil (
        [&]
        {
            EditorHosting::pumpUntil ([] { return false; }, 250);
            share = XWindows::shareOfDifferentPixels (pageImage (host, reference.getWidth()), reference, colourTolerance);
            return share <= allowedShare;
        },
        2 * patienceMs);

    if (share > allowedShare)
        std::cout << "[ window screenshot: " << XWindows::writeArtifact (pageImage (host), "scaled-page.png").getFullPathName() << " ]" << std::endl;

    return share;
}

bool parkPointer()
{
    return xdotool ({ "mousemove", "0", "0" });
}

// Holds the primary button on a point of the page until the output sounds, and returns the pitch
// it plays (0 for none); the button is let go of again.
double pitchPressedAt (OpenEditor& host, juce::Point<float> units)
{
    const auto where = screenPointOf (host, units);
    const auto pressed = xdotool ({ "mousemove", juce::String (where.x), juce::String (where.y), "mousedown", "1" });
    auto hz = 0.0;

    if (pressed && host.waitUntilSounding (true))
    {
        constexpr double sampleRate = 44100.0, seconds = 0.3;
        juce::AudioBuffer<float> played (2, (int) (sampleRate * seconds));
        juce::MidiBuffer midi;

        for (int start = 0; start + OpenEditor::blockSize <= played.getNumSamples(); start += OpenEditor::blockSize)
        {
            juce::AudioBuffer<float> block (played.getArrayOfWritePointers(), 2, start, OpenEditor::blockSize);
            host.instance->processBlock (block, midi);
        }

        hz = HostedBundle::frequencyOf (played, sampleRate, 0.05, 0.2);
    }

    xdotool ({ "mouseup", "1" });
    EXPECT_TRUE (host.waitUntilSounding (false)) << "the release did not end the note";
    return hz;
}

std::map<juce::String, float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;

    for (auto* parameter : instance.getParameters())
        values[parameter->getName (64)] = parameter->getValue();

    return values;
}

// Drags a knob of the page upwards with the primary button; returns the names of the hosted
// parameters that changed.
juce::StringArray parametersDraggedAt (OpenEditor& host, juce::Point<float> units)
{
    const auto before = parameterValues (*host.instance);
    const auto from = screenPointOf (host, units), to = screenPointOf (host, units.translated (0.0f, -60.0f));
    juce::StringArray drag{ "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1" };

    for (int step = 1; step <= 6; ++step)
        drag.addArray ({ "sleep", "0.03", "mousemove", juce::String (from.x), juce::String (from.y + (to.y - from.y) * step / 6) });

    drag.addArray ({ "mouseup", "1" });
    EXPECT_TRUE (xdotool (drag));

    juce::StringArray changed;
    pumpUntil (
        [&]
        {
            changed.clear();

            for (const auto& [name, value] : parameterValues (*host.instance))
                if (! juce::exactlyEqual (value, before.at (name)))
                    changed.add (name);

            return ! changed.isEmpty();
        },
        patienceMs);

    return changed;
}

// The press on the last key plays C5, and a drag on the cutoff knob turns the cutoff alone.
void pressAndDragLandOnTheirControls (OpenEditor& host)
{
    EXPECT_NEAR (pitchPressedAt (host, lastKey), HostedBundle::noteHz (lastKeyNote), HostedBundle::noteHz (lastKeyNote) * 0.02)
        << "the press on the last key did not play it";
    EXPECT_EQ (parametersDraggedAt (host, cutoffKnob).joinIntoString (", "), "Cutoff") << "the drag did not turn the cutoff knob";
}

juce::Image unscaledPageImage()
{
    OpenEditor host;

    if (! host.isOpen() || ! parkPointer())
        return {};

    return settledPageImage (host);
}
} // namespace

// A host that sets no content scale keeps the editor at its size in the screen's pixels: on a desktop
// scaled twice, the page shows whole in that window, header to keyboard, as on an unscaled desktop.
TEST (EditorInHost, ThePageShowsWholeOnAScaledDesktop)
{
    const auto reference = unscaledPageImage();
    ASSERT_TRUE (reference.isValid());

    for (const auto& kind : ScaledDesktop::every)
    {
        SCOPED_TRACE (kind.name);
        const ScaledDesktop desktop (kind);

        OpenEditor host;
        ASSERT_TRUE (host.isOpen());
        ASSERT_TRUE (parkPointer());
        EXPECT_EQ (screenArea (host).getWidth(), pageWidth);

        // Pixel for pixel, but for a few that anti-aliasing draws otherwise.
        EXPECT_LE (waitUntilPageLooksLike (host, reference, 0.002), 0.002) << "the window shows the page otherwise than on an unscaled desktop";

        pressAndDragLandOnTheirControls (host);
    }
}

// A host that scales the plug-in's window (VST3's content scale) scales the page with it: the page
// fills the larger window whole, as it fills the window at scale 1, and its controls are where they
// are drawn. The scale comes once the page shows, as from a host that follows its window to a screen
// of another scale; on a HiDPI desktop the host's own scale is that of the desktop.
TEST (EditorInHost, ThePageFollowsTheHostsContentScale)
{
    const auto reference = unscaledPageImage();
    ASSERT_TRUE (reference.isValid());

    struct Case
    {
        float scale;
        const ScaledDesktop::Kind* desktop;
    };

    for (const auto& [scale, desktopKind] : { Case{ 2.0f, nullptr }, Case{ 1.5f, nullptr }, Case{ 2.0f, &ScaledDesktop::gnome } })
    {
        SCOPED_TRACE (testing::Message() << "content scale " << scale << (desktopKind != nullptr ? juce::String (" on ") + desktopKind->name : ""));
        std::optional<ScaledDesktop> desktop;

        if (desktopKind != nullptr)
            desktop.emplace (*desktopKind);

        OpenEditor host;
        ASSERT_TRUE (host.isOpen());
        ASSERT_TRUE (parkPointer());
        settledPageImage (host);

        host.editor->setScaleFactor (scale);
        ASSERT_TRUE (pumpUntil ([&] { return screenArea (host).getWidth() == juce::roundToInt (pageWidth * scale); }, patienceMs))
            << "the host's window did not grow with the scale";

        // Compared at a quarter of the page's size: every box in its place, the text drawn afresh at the
        // larger size (at 1.5 between pixels) counts as the same.
        const auto smallReference = reference.rescaled (pageWidth / 4, pageHeight / 4, juce::Graphics::highResamplingQuality);
        EXPECT_LE (waitUntilPageLooksLike (host, smallReference, 0.15), 0.15) << "the scaled window shows the page otherwise than at scale 1";

        pressAndDragLandOnTheirControls (host);
    }
}
