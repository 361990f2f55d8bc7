#include "EditorHarness.h"
#include "ScaledDesktop.h"

#include <map>

// The page in the real window on the desktops of HiDPI screens: laid out at the editor's size, and
// every kind of control acting where the page draws it. Real X input lands at the page's own places,
// which the harness puts on the screen at the editor's scale. This JUCE application scales its windows
// as GNOME's settings ask, as a JUCE host would; GDK's variables leave the editor at its own size in the
// screen's pixels, as a host that sets no content scale does.

namespace
{
bool parametersOtherThan (EditorHarness& harness, const char* id, const std::map<juce::String, float>& before)
{
    for (auto* parameter : harness.processor().getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID != id && ! juce::exactlyEqual (withId->getValue(), before.at (withId->paramID)))
                return true;

    return false;
}

std::map<juce::String, float> parameterValues (EditorHarness& harness)
{
    std::map<juce::String, float> values;

    for (auto* parameter : harness.processor().getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values[withId->paramID] = withId->getValue();

    return values;
}

bool xdotoolAt (juce::Point<int> point, const juce::StringArray& then)
{
    juce::StringArray command{ "mousemove", juce::String (point.x), juce::String (point.y) };
    command.addArray (then);
    return EditorHarness::xdotool (command);
}

// Changes one parameter by X input at a control of the page, ending in an event of this type, and says
// whether that parameter alone moved once the page has handled the event and what it sent the host
// meanwhile has arrived (a script's answer comes after it).
bool movesOnly (EditorHarness& harness, const char* id, const juce::String& lastEvent, const std::function<bool()>& input)
{
    const auto counter = "window.__seen_" + lastEvent;
    const auto seen = harness.evaluate ("(() => { if (" + counter + " === undefined) { " + counter + " = 0; addEventListener('" + lastEvent
                                        + "', () => ++" + counter + ", true); } return " + counter + "; })()");
    const auto before = parameterValues (harness);

    if (! seen.ok || ! input() || ! harness.waitForScript (counter + " > " + seen.value.toString()) || ! harness.evaluate ("true").ok)
        return false;

    return ! juce::exactlyEqual (harness.parameterValue (id), before.at (id)) && ! parametersOtherThan (harness, id, before);
}
} // namespace

TEST (ScaledDesktopWindow, ThePageIsLaidOutAtTheEditorsSizeAndEachControlActsWhereItIsDrawn)
{
    const auto width = juce::String (MossglenAudioProcessorEditor::defaultWidth), height = juce::String (MossglenAudioProcessorEditor::defaultHeight);

    for (const auto& kind : ScaledDesktop::every)
    {
        SCOPED_TRACE (kind.name);
        const ScaledDesktop desktop (kind);
        EditorHarness harness;
        ASSERT_TRUE (harness.waitForPage());
        ASSERT_TRUE (harness.waitForScript ("document.querySelectorAll('#keyboard .key').length === 25"));
        harness.startPlaying();

        // The whole page in the window, header to keyboard, nothing to scroll, one CSS pixel as many screen
        // pixels as one unit of the editor.
        const auto pixelsPerUnit = juce::String (juce::roundToInt (harness.view()->getPeer()->getPlatformScaleFactor()));
        EXPECT_TRUE (harness.waitForScript ("innerWidth === " + width + " && innerHeight === " + height + " && devicePixelRatio === " + pixelsPerUnit))
            << harness.evaluate ("[innerWidth, innerHeight, devicePixelRatio].join(' x ')").value.toString();
        EXPECT_TRUE (harness.waitForScript ("(() => { const f = document.querySelector('.frame'); if (f.scrollHeight > f.clientHeight) return false;"
                                            " const inside = (s) => { const r = document.querySelector(s).getBoundingClientRect();"
                                            " return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth; };"
                                            " return inside('.header') && inside('#keyboard .key[data-note=\"72\"]'); })()"))
            << "part of the page lies outside the window";

        // A press on the last key plays it.
        harness.notesPlayed();
        ASSERT_TRUE (xdotoolAt (harness.screenPointOf ("#keyboard .key[data-note=\"72\"]", 0.5f, 0.8f), { "click", "1" }));
        EXPECT_TRUE (harness.waitForNotes ("+72 -72")) << "the press on the last key played something else";

        // A drag on the cutoff knob turns the cutoff; a wheel step on the resonance knob turns the resonance.
        EXPECT_TRUE (movesOnly (harness, "cutoff", "pointerup",
                                [&]
                                {
                                    const auto from = harness.screenPointOf ("#knob-cutoff");
                                    juce::StringArray drag{ "mousedown", "1" };

                                    for (int step = 1; step <= 5; ++step)
                                        drag.addArray ({ "sleep", "0.03", "mousemove", juce::String (from.x), juce::String (from.y - 12 * step) });

                                    drag.addArray ({ "mouseup", "1" });
                                    return xdotoolAt (from, drag);
                                }))
            << "the drag did not turn the cutoff knob alone";
        EXPECT_TRUE (movesOnly (harness, "resonance", "wheel", [&] { return xdotoolAt (harness.screenPointOf ("#knob-resonance"), { "click", "4" }); }))
            << "the wheel did not turn the resonance knob alone";

        // The pointer over the scope shows the scope's help.
        ASSERT_TRUE (xdotoolAt (harness.screenPointOf ("#scopeWrap", 0.3f, 0.5f), { "mousemove_relative", "--", "4", "0" }));
        EXPECT_TRUE (harness.waitForScript ("document.getElementById('tooltip').classList.contains('show') && document.querySelector('#tooltip .tip-title')"
                                            " .textContent === document.getElementById('scopeWrap').dataset.tipTitle"))
            << "the pointer over the scope showed no help for it";

        // A double click on the cutoff's readout opens the typed field there.
        ASSERT_TRUE (xdotoolAt (harness.screenPointOf ("#val-cutoff"), { "click", "--repeat", "2", "1" }));
        EXPECT_TRUE (harness.waitForScript ("document.activeElement?.closest('#val-cutoff') !== null")) << "the typed field opened elsewhere";
    }
}
