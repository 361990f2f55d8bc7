#include "EditorHarness.h"
#include "OtherApplication.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

// Where the keys go in the real window: real X clicks and key presses (xdotool) under
// a window manager, the way a user plays the computer keys while using the mouse.

namespace
{
const juce::String header = ".header";

juce::String keyOf (int note)
{
    return "document.querySelector('#keyboard .key[data-note=\"" + juce::String (note) + "\"]')";
}

bool keyShowsHeld (EditorHarness& harness, int note, bool held)
{
    return harness.waitForScript ((held ? "" : "!") + keyOf (note) + ".classList.contains('active')");
}

// The XEmbed information on the page's window, taken away and given back as by a browser helper
// whose requests reach the X server only after its embedder has looked for them.
class LateXEmbedInfo
{
public:
    explicit LateXEmbedInfo (::Window below)
        : display (XOpenDisplay (nullptr)), info (XInternAtom (display, "_XEMBED_INFO", False)), page (XWindows::embeddedClientBelow (below))
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, bytesAfter = 0;
        unsigned char* data = nullptr;

        if (page != 0 && XGetWindowProperty (display, page, info, 0, 2, False, info, &type, &format, &items, &bytesAfter, &data) == Success
            && data != nullptr && format == 32 && items == 2)
            saved.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + 2);

        if (data != nullptr)
            XFree (data);
    }

    ~LateXEmbedInfo() { XCloseDisplay (display); }

    bool found() const { return saved.size() == 2; }

    void withdraw()
    {
        XDeleteProperty (display, page, info);
        XSync (display, False);
    }

    void announce()
    {
        XChangeProperty (display, page, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (saved.data()), 2);
        XSync (display, False);
    }

private:
    Display* display;
    Atom info;
    ::Window page;
    std::vector<long> saved;
};

// The keyboard's repeat delay of this X session, made longer while it lives. The page's side takes
// a letter's press within that delay of the one before for a repeat, so a longer delay keeps a
// repeat that the X server sends late on a busy machine a repeat.
class LongRepeatDelay
{
public:
    explicit LongRepeatDelay (unsigned delayMs) : display (XOpenDisplay (nullptr))
    {
        XkbGetAutoRepeatRate (display, XkbUseCoreKbd, &savedDelayMs, &intervalMs);
        XkbSetAutoRepeatRate (display, XkbUseCoreKbd, delayMs, intervalMs);
        XSync (display, False);
    }

    ~LongRepeatDelay()
    {
        XkbSetAutoRepeatRate (display, XkbUseCoreKbd, savedDelayMs, intervalMs);
        XCloseDisplay (display);
    }

private:
    Display* display;
    unsigned savedDelayMs = 0, intervalMs = 0;
};
} // namespace

// A click anywhere in the page must leave the keys with the page, every time: a learner
// clicks and plays, again and again, and holds a key while clicking.
TEST (KeyboardFocusWindow, EveryClickLeavesTheComputerKeysWithThePage)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript (keyOf (71) + " !== null"));
    harness.startPlaying();

    // The window takes the keys as it opens, before any click.
    EXPECT_TRUE (harness.pressWhenThePageHasTheKeys ("j", 71, 30000)) << "the keys did not reach the page when the window opened";
    EXPECT_TRUE (keyShowsHeld (harness, 71, false));
    EXPECT_TRUE (harness.waitForNotes ("+71 -71"));

    for (int round = 1; round <= 5; ++round)
    {
        SCOPED_TRACE (testing::Message() << "click " << round);
        ASSERT_TRUE (harness.clickAt (header, 0.25f + 0.1f * (float) round, 0.5f));

        ASSERT_TRUE (EditorHarness::pressKey ("j", true));
        EXPECT_TRUE (keyShowsHeld (harness, 71, true)) << "the key after the click played nothing";

        // A click while the key is held leaves the note sounding.
        ASSERT_TRUE (harness.clickAt (header, 0.8f, 0.5f));
        EXPECT_TRUE (keyShowsHeld (harness, 71, true)) << "a click while the key was held ended its note";

        ASSERT_TRUE (EditorHarness::pressKey ("j", false));
        EXPECT_TRUE (keyShowsHeld (harness, 71, false));
        EXPECT_TRUE (harness.waitForNotes ("+71 -71"));
    }
}

// Arrow keys move the knob that was pressed last, with clicks elsewhere in between.
TEST (KeyboardFocusWindow, ArrowKeysMoveTheKnobJustPressed)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.setParameter ("resonance", 0.1f);
    harness.setParameter ("filterEnvAmount", 0.62f);
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('val-resonance').textContent === '10%'"));

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
        // Another knob holds the focus, as after a Tab.
        ASSERT_TRUE (harness.evaluate ("(document.getElementById('knob-filterEnvAmount').focus(), true)").ok);

        const auto resonanceBefore = harness.parameterValue ("resonance");
        ASSERT_TRUE (harness.clickAt ("#knob-resonance"));
        EXPECT_TRUE (harness.waitForScript ("document.activeElement.id === 'knob-resonance'")) << "the press gave the knob no focus";

        for (int press = 0; press < 5; ++press)
            ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Up" }));

        EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return harness.parameterValue ("resonance") > resonanceBefore + 0.04f; },
                                               EditorHarness::patienceMs))
            << "resonance stayed at " << harness.parameterValue ("resonance");
        EXPECT_NEAR (harness.parameterValue ("filterEnvAmount"), 0.62f, 1.0e-3f) << "the arrows moved the knob focused before the press";
    }
}

// A value typed into a knob's field commits on Enter, also after clicks elsewhere.
TEST (KeyboardFocusWindow, TypedValuesCommitBetweenClicks)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    struct Entry
    {
        const char* id;
        const char* typed;
        float expected;
    };

    const Entry entries[]{ { "cutoff", "1k", 1000.0f }, { "cutoff", "440", 440.0f }, { "resonance", "50", 0.5f } };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (testing::Message() << entry.id << " <- " << entry.typed);
        ASSERT_TRUE (harness.clickAt (header, 0.3f, 0.5f));
        ASSERT_TRUE (harness.clickAt (header, 0.6f, 0.5f));
        ASSERT_TRUE (harness.clickAt ("#knob-" + juce::String (entry.id), 0.5f, 0.5f, 2));
        ASSERT_TRUE (harness.waitForScript ("document.activeElement && document.activeElement.tagName === 'INPUT'"))
            << "the double-click opened no field";

        ASSERT_TRUE (EditorHarness::xdotool ({ "type", "--delay", "20", entry.typed }));
        ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Return" }));

        EXPECT_TRUE (EditorHarness::pumpUntil (
            [&] { return std::abs (harness.parameterValue (entry.id) - entry.expected) < 1.0e-3f * entry.expected; },
            EditorHarness::patienceMs))
            << entry.id << " is " << harness.parameterValue (entry.id);
    }
}

// Hidden and shown again, as a host does when the user switches between plug-in windows,
// the window takes the keys again.
TEST (KeyboardFocusWindow, TheWindowShownAgainTakesTheKeys)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE (testing::Message() << "showing " << round);
        harness.window().setVisible (false);
        EditorHarness::pumpFor (200);
        harness.window().setVisible (true);
        harness.window().toFront (true);
        ASSERT_TRUE (harness.waitForScript ("document.visibilityState === 'visible'"));
        EXPECT_TRUE (harness.waitForScript ("document.hasFocus()")) << "the page did not take the focus back";

        EXPECT_TRUE (harness.pressWhenThePageHasTheKeys ("a", 60, 15000)) << "the key played nothing after the window came back";
        EXPECT_TRUE (keyShowsHeld (harness, 60, false));
    }
}

// The browser's page announces that its window speaks XEmbed only after JUCE's embedding has looked
// (a helper slow to send its requests, on a busy machine), and the window takes the keys in between:
// once the announcement comes, a letter plays without a click.
TEST (KeyboardFocusWindow, KeysReachAPageWhoseWindowAnnouncedXEmbedLate)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.pressWhenThePageHasTheKeys ("a", 60, 15000)) << "the page never played";

    LateXEmbedInfo late ((::Window) (juce::pointer_sized_uint) harness.window().getPeer()->getNativeHandle());
    ASSERT_TRUE (late.found()) << "no window with XEmbed information below the editor's";

    harness.editor()->setVisible (false);
    late.withdraw();
    EditorHarness::pumpFor (300);
    harness.editor()->setVisible (true);
    EditorHarness::pumpFor (300);
    late.announce();

    EXPECT_TRUE (harness.pressWhenThePageHasTheKeys ("a", 60, 15000)) << "the keys stayed on a window of JUCE's own";
    EXPECT_TRUE (keyShowsHeld (harness, 60, false));
}

// In Mono and Legato, two held keys released in either order, with clicks between, leave
// no note sounding and no key lit.
TEST (KeyboardFocusWindow, MonoAndLegatoKeysReleaseInEitherOrder)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();

    struct Case
    {
        float voiceMode;
        const char* first;
        const char* second;
        bool releaseFirstKeyFirst;
    };

    const Case cases[]{ { 1.0f, "d", "f", true }, { 1.0f, "d", "f", false }, { 2.0f, "d", "f", true }, { 2.0f, "d", "f", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.voiceMode << (c.releaseFirstKeyFirst ? ", first key up first" : ", last key up first"));
        harness.setParameter ("voiceMode", c.voiceMode);
        ASSERT_TRUE (harness.clickAt (header, 0.4f, 0.5f));

        ASSERT_TRUE (EditorHarness::pressKey (c.first, true));
        ASSERT_TRUE (EditorHarness::pressKey (c.second, true));
        EXPECT_TRUE (keyShowsHeld (harness, 64, true));
        EXPECT_TRUE (keyShowsHeld (harness, 65, true));
        ASSERT_TRUE (harness.clickAt (header, 0.7f, 0.5f));

        const auto* upFirst = c.releaseFirstKeyFirst ? c.first : c.second;
        const auto* upLast = c.releaseFirstKeyFirst ? c.second : c.first;
        ASSERT_TRUE (EditorHarness::pressKey (upFirst, false));
        ASSERT_TRUE (harness.clickAt (header, 0.4f, 0.5f));
        ASSERT_TRUE (EditorHarness::pressKey (upLast, false));

        EXPECT_TRUE (harness.waitForScript ("document.querySelectorAll('#keyboard .key.active').length === 0"));
        EXPECT_TRUE (harness.waitForNotes (c.releaseFirstKeyFirst ? "+64 +65 -64 -65" : "+64 +65 -65 -64"));
    }
}

// A held letter key repeats once at most on its way to the page: its repeats would only queue in
// front of a busy page, ahead of the key's release. Other keys, which the page uses held (the
// arrows move a knob), keep repeating.
TEST (KeyboardFocusWindow, AHeldLetterDoesNotRepeatAndAHeldArrowDoes)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    ASSERT_TRUE (harness.evaluate ("(window.__keydowns = {}, window.addEventListener('keydown', e => "
                                   "{ window.__keydowns[e.key] = (window.__keydowns[e.key] || 0) + 1; }, true), true)")
                     .ok);
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));

    struct Held
    {
        const char* key;
        const char* domKey;
    };

    for (const auto& held : { Held{ "j", "j" }, Held{ "Left", "ArrowLeft" } })
    {
        SCOPED_TRACE (held.key);
        ASSERT_TRUE (EditorHarness::pressKey (held.key, true));
        EditorHarness::pumpFor (2000);
        ASSERT_TRUE (EditorHarness::pressKey (held.key, false));
        ASSERT_TRUE (harness.waitForScript (juce::String ("window.__keydowns['") + held.domKey + "'] >= 1"));
    }

    EditorHarness::pumpFor (500);
    const auto letter = (int) harness.evaluate ("window.__keydowns['j']").value;
    const auto arrow = (int) harness.evaluate ("window.__keydowns['ArrowLeft']").value;
    EXPECT_LE (letter, 2) << "the held letter reached the page " << letter << " times";
    EXPECT_GE (arrow, 10) << "the held arrow reached the page only " << arrow << " times";
    EXPECT_TRUE (harness.waitForNotes ("+71 -71"));
}

// A letter let go and pressed again at once is a new press, not a repeat of the one before: each
// press plays its note, as fast as a trill.
TEST (KeyboardFocusWindow, ALetterPressedAgainAtOncePlaysAgain)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));

    // One xdotool run: the presses reach the X server milliseconds apart, well within the time in
    // which a press of a letter still down counts as its repeat.
    ASSERT_TRUE (EditorHarness::xdotool ({ "keydown", "j", "keyup", "j", "keydown", "j", "keyup", "j" }));
    EXPECT_TRUE (harness.waitForNotes ("+71 -71 +71 -71")) << "the second press was taken for a repeat";
}

// A letter let go of while another client grabbed the keyboard (a host's menu, a desktop's
// shortcut) never sees its release on the page's side. Pressed again a moment later, it is a new
// press, not a repeat of the one whose release went elsewhere, and plays its note again.
TEST (KeyboardFocusWindow, ALetterWhoseReleaseWentElsewherePlaysWhenPressedAgain)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));

    auto* grabber = XOpenDisplay (nullptr);
    ASSERT_NE (grabber, nullptr);

    ASSERT_TRUE (EditorHarness::pressKey ("j", true));
    EXPECT_TRUE (keyShowsHeld (harness, 71, true));
    ASSERT_EQ (XGrabKeyboard (grabber, DefaultRootWindow (grabber), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync (grabber, False);
    ASSERT_TRUE (EditorHarness::pressKey ("j", false));
    XUngrabKeyboard (grabber, CurrentTime);
    XCloseDisplay (grabber);

    // Longer than the keyboard's repeat delay, well within five seconds of the first press.
    EditorHarness::pumpFor (1500);
    ASSERT_TRUE (EditorHarness::pressKey ("j", true));
    ASSERT_TRUE (EditorHarness::pressKey ("j", false));
    EXPECT_TRUE (harness.waitForNotes ("+71 -71 +71 -71")) << "the press after the lost release played nothing";
}

// Another application takes the keys while a letter is held, and the user clicks back on the page
// still holding it: the letter's repeats, reaching the page again, play it once more, as a press of
// its own, and then nothing more until it is let go.
TEST (KeyboardFocusWindow, ALetterHeldWhileTheKeysWentAwayAndCameBackPlaysOnceMore)
{
    OtherApplication other;
    ASSERT_TRUE (other.isRunning());
    ASSERT_NE (other.waitForWindow(), 0u);

    // Set before the page starts, which reads it then.
    const LongRepeatDelay repeatDelay (2000);

    // The window takes the keys as it opens; no click on the page starts a hold of them.
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.hasFocus()")) << "the page never had the keys";

    ASSERT_TRUE (EditorHarness::pressKey ("j", true));
    EXPECT_TRUE (keyShowsHeld (harness, 71, true));
    ASSERT_NE (other.takeFocus (false), 0u);
    EXPECT_TRUE (keyShowsHeld (harness, 71, false)) << "the note went on once the page had lost the keys";
    ASSERT_TRUE (EditorHarness::pumpUntil ([&] { return other.receivedKey ("j"); }, EditorHarness::patienceMs))
        << "the held letter's repeats never reached the other application";

    ASSERT_TRUE (harness.evaluate ("(window.__presses = 0, window.addEventListener('keydown', (e) => { if (e.key === 'j' && ! e.repeat) "
                                   "++window.__presses; }, true), true)")
                     .ok);
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
    EXPECT_TRUE (keyShowsHeld (harness, 71, true)) << "the held letter's repeats did not play it again on the page";

    // Held on for some fifty of the keyboard's repeats.
    EditorHarness::pumpFor (2000);
    ASSERT_TRUE (EditorHarness::pressKey ("j", false));
    EXPECT_TRUE (keyShowsHeld (harness, 71, false));
    EXPECT_EQ ((int) harness.evaluate ("window.__presses").value, 1) << "presses of the held letter that reached the page";
}
