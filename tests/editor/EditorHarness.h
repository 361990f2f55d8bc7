#pragma once

#include "PluginEditor.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Real-window tests of the plug-in editor: the processor's editor in a desktop window
// with the real browser view (WebKitGTK here), opened the way a host opens it, with the
// page served from the module's resource table.
//
// Adding a test: put a .cpp file in tests/editor/ (the build picks up every .cpp there;
// tests/editor/native/ holds the tests that need no window). In it:
//
//     #include "EditorHarness.h"
//
//     TEST (PageKnobs, CutoffKnobShowsTheHostValue)
//     {
//         EditorHarness harness;               // opens the window; fails the test if the view cannot start
//         ASSERT_TRUE (harness.waitForPage());  // the page has loaded and its scripts have run
//         harness.setParameter ("cutoff", 1000.0f);
//         EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '1.0 kHz'"));
//     }
//
// Each test runs on the message thread in an X session of its own (run-with-display.sh,
// Xvfb with openbox). Nothing in the page moves unless the message loop runs, so wait
// with the harness's functions, never with a plain sleep. Every wait is bounded.
class EditorHarness
{
public:
    // The limit of a wait for something that will come: a page's answer, an event the page sees,
    // notes played, a process's end. Each wait returns as soon as the thing has come, so only a
    // real failure reaches it, never a machine kept busy by other work.
    static constexpr int patienceMs = 30000;

    // Where the editor goes: into the desktop window as its content, or as a host embeds a
    // plug-in's editor, on the desktop as a child X window of the host's window.
    enum class Placement
    {
        content,
        childWindow
    };

    explicit EditorHarness (int width = MossglenAudioProcessorEditor::defaultWidth,
                            int height = MossglenAudioProcessorEditor::defaultHeight, Placement = Placement::content);
    ~EditorHarness();

    MossglenAudioProcessor& processor() noexcept { return *plugin; }
    MossglenAudioProcessorEditor* editor() const noexcept { return pluginEditor; }
    juce::WebBrowserComponent* view() const noexcept { return pluginEditor != nullptr ? pluginEditor->getBrowserView() : nullptr; }
    juce::DocumentWindow& window() noexcept { return *hostWindow; }

    // Waits until the page's document has loaded and JUCE's bridge is present.
    bool waitForPage (int timeoutMs = patienceMs);

    struct ScriptResult
    {
        bool ok = false; // false on a script error or a timeout
        juce::var value; // the script's value after its JSON round trip
        juce::String error;
    };

    // Evaluates an expression in the page and waits for its value.
    ScriptResult evaluate (const juce::String& expression, int timeoutMs = patienceMs);

    // Runs the body of an async function in the page (it may await, e.g. a native
    // function's promise) and waits for what it returns. The bridge module is in scope as
    // `Juce`, imported the way the page imports it:
    //     harness.evaluateAsync ("return await Juce.getNativeFunction('getSampleRate')();")
    ScriptResult evaluateAsync (const juce::String& functionBody, int timeoutMs = patienceMs);

    // Waits until the expression is true in the page.
    bool waitForScript (const juce::String& condition, int timeoutMs = patienceMs);

    // Sets a parameter in its own units as host automation does.
    void setParameter (const char* id, float value);
    float parameterValue (const char* id) const;

    // Renders a block every few milliseconds while the message loop runs, as a host's
    // audio callback would (queued keyboard notes only reach a block that follows soon),
    // and keeps the MIDI each block took.
    void startPlaying();
    juce::MidiBuffer takePlayedMidi();

    // The note-ons and note-offs the processor's blocks took since the last call, as "+71 -71 ...".
    juce::String notesPlayed();

    // Waits until the processor's blocks have taken these note events, in this order; a
    // test failure names what they took instead.
    bool waitForNotes (const juce::String& expected, int timeoutMs = patienceMs);

    // Real X input: runs xdotool with these arguments while the message loop runs, so
    // that events reach whatever window has the pointer or the focus.
    static bool xdotool (const juce::StringArray& arguments);
    static bool pressKey (const char* key, bool down);

    // Presses a key once the X input focus is in the page's window, without any click, and lets go of it
    // once the page's keyboard shows its note held: a window manager focuses a window in its own time,
    // seconds late on a busy machine, and a key pressed before that goes elsewhere. Says whether the keys
    // came to the page's window within the time given and the note then showed held.
    bool pressWhenThePageHasTheKeys (const char* key, int note, int timeoutMs);

    // The screen position of a point inside a page element, given as fractions of its box.
    // The element is scrolled into view first.
    juce::Point<int> screenPointOf (const juce::String& selector, float fx = 0.5f, float fy = 0.5f);

    // The screen position of a point of the page in its CSS pixels, which are the editor's units: as
    // many of the screen's pixels as JUCE gives one unit of the editor (its display scale and any
    // scale of the desktop window).
    juce::Point<int> screenPointAt (juce::Point<float> pagePoint);

    // Real clicks at a page element (see screenPointOf), once the page sees the pointer there;
    // returns once the page has seen them.
    bool clickAt (const juce::String& selector, float fx = 0.5f, float fy = 0.5f, int clicks = 1);

    // Waits, with the message loop running, for a pop-up that was not on screen before.
    static std::optional<XWindows::Popup> waitForNewPopup (const std::vector<XWindows::Popup>& before, int timeoutMs = patienceMs);

    // Runs the message loop until the condition holds (true) or the time is up (false).
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);
    static void pumpFor (int milliseconds);

private:
    class BlockPump;

    std::unique_ptr<MossglenAudioProcessor> plugin;
    std::unique_ptr<BlockPump> blockPump;
    std::unique_ptr<juce::DocumentWindow> hostWindow;
    MossglenAudioProcessorEditor* pluginEditor = nullptr;
    int nextAsyncId = 0;
};
