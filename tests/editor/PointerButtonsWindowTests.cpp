#include "EditorHarness.h"

#include <algorithm>
#include <map>

// Real X presses of every pointer button but the primary one, on each kind of thing the page
// shows. Only the primary button works the page: the others turn no knob, open no menu, play no
// key and apply no lesson, and they leave nothing behind that would swallow the next primary
// press.

namespace
{
struct Place
{
    const char* name;
    const char* selector;
};

const Place places[]{
    { "the header", ".header" },
    { "a knob", "#knob-cutoff" },
    { "a small knob", "#knob-ampRelease" },
    { "a knob's readout", "#val-resonance" },
    { "a menu", "#combo-filterType" },
    { "the filter display", "#headlineWrap" },
    { "the scope", "#scopeWrap" },
    { "the signal path", "#routingPanel" },
    { "a lesson button", ".tour-btn[data-preset=\"Acid Bass\"]" },
    { "a key", "#keyboard .key[data-note=\"64\"]" },
};

struct Button
{
    const char* name;
    const char* number; // as X numbers it
};

// X buttons 6 and 7 are the wheel's sideways clicks.
const Button otherButtons[]{
    { "middle", "2" }, { "right", "3" }, { "back", "8" }, { "forward", "9" }, { "wheel left", "6" }, { "wheel right", "7" },
};

// The other buttons that stay down while held: not the wheel's clicks.
const Button heldButtons[]{ { "middle", "2" }, { "right", "3" }, { "back", "8" }, { "forward", "9" } };

std::map<juce::String, juce::String> parameterTexts (MossglenAudioProcessor& processor)
{
    std::map<juce::String, juce::String> texts;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            texts[withId->paramID] = juce::String (withId->getValue(), 6) + " (" + withId->getCurrentValueAsText() + ")";

    return texts;
}

juce::String changesBetween (const std::map<juce::String, juce::String>& before, const std::map<juce::String, juce::String>& after)
{
    juce::StringArray changes;

    for (const auto& [id, text] : after)
        if (before.at (id) != text)
            changes.add (id + " " + before.at (id) + " -> " + text);

    return changes.joinIntoString ("; ");
}

juce::StringArray moveTo (juce::Point<int> point)
{
    return { "mousemove", juce::String (point.x), juce::String (point.y) };
}

// The press and its release reach the X server back to back, as in a quick click, so the release
// reaches the browser while it still handles the press: a right button's release that the browser
// drops there leaves the button held for the page.
bool quickClickAt (EditorHarness& harness, const Place& place, const Button& button)
{
    auto click = moveTo (harness.screenPointOf (place.selector));
    click.addArray ({ "mousedown", button.number, "mouseup", button.number });
    return EditorHarness::xdotool (click);
}

// Runs the moves and waits until the page has seen the pointer arrive where they end.
bool movePointer (EditorHarness& harness, const juce::StringArray& moves, juce::Point<int> to)
{
    return harness.evaluate ("window.__lastPointer = ''").ok && EditorHarness::xdotool (moves)
           && harness.waitForScript ("window.__lastPointer === '" + juce::String (to.x) + "," + juce::String (to.y) + "'");
}

// Runs the presses and waits until the page has seen the primary button come up again. The window
// manager looks at each press first, and the X server holds back what follows until it has; the
// events it held take the pointer's place at the time it lets them go, so a move made meanwhile
// would come to the page as a drag with the primary button still down.
bool pressUntilThePrimaryButtonIsUp (EditorHarness& harness, const juce::StringArray& presses)
{
    return harness.evaluate ("window.__buttons = [], true").ok && EditorHarness::xdotool (presses)
           && harness.waitForScript ("window.__buttons.some((b) => b & 1) && (window.__buttons.at(-1) & 1) === 0");
}

// Moves the pointer from its place 80 px towards the middle of the page, in steps, and waits
// until the page has seen it arrive.
bool movePointerOn (EditorHarness& harness, juce::Point<int> from)
{
    const auto towardsMiddle = from.y < harness.view()->getScreenBounds().getCentreY() ? 1 : -1;
    juce::StringArray moves;
    juce::Point<int> to;

    for (int step = 1; step <= 4; ++step)
    {
        to = from.translated (0, towardsMiddle * 20 * step);
        moves.addArray (moveTo (to));
        moves.addArray ({ "sleep", "0.03" });
    }

    return movePointer (harness, moves, to);
}

// The pop-ups that opened since `before`, closed again so that the next case starts without them.
size_t closeNewPopups (const std::vector<XWindows::Popup>& before)
{
    const auto now = XWindows::popupsOnScreen();
    const auto opened = (size_t) std::count_if (now.begin(), now.end(),
                                                [&] (const auto& popup)
                                                {
                                                    return std::none_of (before.begin(), before.end(),
                                                                         [&] (const auto& old) { return old.window == popup.window; });
                                                });

    if (opened > 0)
    {
        EditorHarness::xdotool ({ "key", "Escape" });
        EditorHarness::pumpFor (300);
    }

    return opened;
}

void openPage (EditorHarness& harness)
{
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.querySelectorAll('#keyboard .key').length === 25 "
                                        "&& document.getElementById('combo-filterType').options.length === 4"));
    ASSERT_TRUE (harness.evaluate ("window.addEventListener('pointermove', (e) => { window.__lastPointer = e.screenX + ',' + e.screenY; }, true), true").ok);
    harness.startPlaying();
}
} // namespace

// A press of any other button, then the pointer moved on with no button held, as a person does
// after a right-click that opened nothing: no parameter moves, no note plays, no menu opens.
TEST (PointerButtonsWindow, OtherButtonsChangeNothingWherePressed)
{
    EditorHarness harness;
    openPage (harness);

    for (const auto& place : places)
        for (const auto& button : otherButtons)
        {
            SCOPED_TRACE (testing::Message() << button.name << " button on " << place.name);
            const auto before = parameterTexts (harness.processor());
            const auto popups = XWindows::popupsOnScreen();
            harness.notesPlayed();

            ASSERT_TRUE (quickClickAt (harness, place, button));
            ASSERT_TRUE (movePointerOn (harness, harness.screenPointOf (place.selector))) << "the page did not see the pointer move";

            // What the page sends reaches the processor on the message loop.
            EditorHarness::pumpFor (300);
            EXPECT_EQ (changesBetween (before, parameterTexts (harness.processor())), "");
            EXPECT_EQ (harness.notesPlayed(), "");
            EXPECT_EQ (closeNewPopups (popups), 0u) << "a menu opened";
        }
}

// Another button pressed while the primary button holds a key or turns a knob. Let go of first, it
// leaves the key held, and the pointer still glides. Still down at the primary release, it makes
// the browser report that release as a move and keep the pointerup for its own release: the note
// and the drag end at the primary release all the same, and the pointer moved on before the other
// button is let go of plays and turns nothing.
TEST (PointerButtonsWindow, ThePrimaryReleaseEndsTheNoteOrTheDragWhateverOtherButtonIsDown)
{
    EditorHarness harness;
    openPage (harness);
    const auto c = harness.screenPointOf ("#keyboard .key[data-note=\"60\"]", 0.5f, 0.85f);
    const auto d = harness.screenPointOf ("#keyboard .key[data-note=\"62\"]", 0.5f, 0.85f);
    const auto knob = harness.screenPointOf ("#knob-cutoff");
    ASSERT_TRUE (harness.evaluate ("window.__buttons = [], ['pointerdown', 'pointermove', 'pointerup'].forEach((type) => "
                                   "window.addEventListener(type, (e) => window.__buttons.push(e.buttons), true)), true")
                     .ok);

    for (const auto& button : heldButtons)
    {
        SCOPED_TRACE (testing::Message() << button.name << " button");
        harness.notesPlayed();

        auto press = moveTo (c);
        press.addArray ({ "mousedown", "1", "mousedown", button.number, "mouseup", button.number });
        ASSERT_TRUE (EditorHarness::xdotool (press));
        EXPECT_TRUE (movePointer (harness, moveTo (d), d));
        EXPECT_TRUE (harness.waitForNotes ("+60 -60 +62")) << "the other button's release let go of the key";
        ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", "1" }));
        EXPECT_TRUE (harness.waitForNotes ("-62"));

        press = moveTo (c);
        press.addArray ({ "mousedown", "1", "mousedown", button.number, "mouseup", "1" });
        ASSERT_TRUE (EditorHarness::xdotool (press));
        EXPECT_TRUE (harness.waitForNotes ("+60 -60")) << "the primary release did not end the note";
        EXPECT_TRUE (movePointer (harness, moveTo (d), d));
        EditorHarness::pumpFor (300);
        EXPECT_EQ (harness.notesPlayed(), juce::String()) << "the pointer moved on played a key";
        ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", button.number }));

        const auto before = parameterTexts (harness.processor());
        ASSERT_TRUE (movePointer (harness, moveTo (knob), knob));
        ASSERT_TRUE (pressUntilThePrimaryButtonIsUp (harness, { "mousedown", "1", "mousedown", button.number, "mouseup", "1" }));
        EXPECT_TRUE (movePointerOn (harness, knob));
        EditorHarness::pumpFor (300);
        EXPECT_EQ (changesBetween (before, parameterTexts (harness.processor())), juce::String()) << "the knob followed the pointer";
        ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", button.number }));
    }
}

// After a press of any other button anywhere, one primary press on a key plays it at once.
TEST (PointerButtonsWindow, TheNextPrimaryPressPlaysAKeyAtOnce)
{
    EditorHarness harness;
    openPage (harness);

    for (const auto& place : places)
        for (const auto& button : otherButtons)
        {
            SCOPED_TRACE (testing::Message() << button.name << " button on " << place.name);
            const auto popups = XWindows::popupsOnScreen();
            ASSERT_TRUE (quickClickAt (harness, place, button));
            EditorHarness::pumpFor (100);
            EXPECT_EQ (closeNewPopups (popups), 0u) << "a menu opened";
            harness.notesPlayed();

            auto press = moveTo (harness.screenPointOf ("#keyboard .key[data-note=\"60\"]", 0.5f, 0.85f));
            press.addArray ({ "mousedown", "1" });
            ASSERT_TRUE (EditorHarness::xdotool (press));
            const auto played = harness.waitForNotes ("+60");
            EXPECT_TRUE (played) << "the primary press played nothing";
            ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", "1" }));

            if (played)
            {
                EXPECT_TRUE (harness.waitForNotes ("-60")) << "its release did not end the note";
            }
        }
}

// While a value is typed into a knob's field, a press of any other button on another knob leaves
// the field open with its text and writes nothing; Enter then commits the text. WebKitGTK reports
// the back and forward buttons as the primary button with no button held.
TEST (PointerButtonsWindow, OtherButtonsLeaveATypedValueOpen)
{
    EditorHarness harness;
    openPage (harness);
    harness.setParameter ("resonance", 0.1f);
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('val-resonance').textContent === '10%'"));
    const auto countPresses = "(window.__presses = 0, window.addEventListener('pointerdown', () => ++window.__presses, true), true)";
    ASSERT_TRUE (harness.evaluate (countPresses).ok);

    const juce::String field = "document.querySelector('#val-resonance input.knob-value-input')";
    ASSERT_TRUE (harness.clickAt ("#val-resonance", 0.5f, 0.5f, 2));
    ASSERT_TRUE (harness.waitForScript (field + " === document.activeElement")) << "the double-click opened no field";
    ASSERT_TRUE (EditorHarness::xdotool ({ "type", "--delay", "20", "50" }));
    ASSERT_TRUE (harness.waitForScript (field + ".value === '50'"));

    // The buttons that press on the page; the wheel's sideways clicks do not.
    for (const auto& button : { Button{ "middle", "2" }, Button{ "right", "3" }, Button{ "back", "8" }, Button{ "forward", "9" } })
    {
        SCOPED_TRACE (testing::Message() << button.name << " button");
        const auto presses = (int) harness.evaluate ("window.__presses").value;
        ASSERT_TRUE (quickClickAt (harness, { "a knob", "#knob-cutoff" }, button));
        ASSERT_TRUE (harness.waitForScript ("window.__presses > " + juce::String (presses))) << "the page saw no press";
        EXPECT_EQ (harness.evaluate (field + "?.value ?? 'no field'").value.toString().toStdString(), "50") << "the press closed the field";
    }

    EXPECT_NEAR (harness.parameterValue ("resonance"), 0.1f, 1.0e-3f) << "a press wrote the typed value";
    ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Return" }));
    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return std::abs (harness.parameterValue ("resonance") - 0.5f) < 1.0e-3f; },
                                           EditorHarness::patienceMs))
        << "resonance is " << harness.parameterValue ("resonance");
}
