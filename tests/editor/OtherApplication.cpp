/*
 * Runs xev as a child process that writes to a temporary file, then finds, focuses and reads it
 * from outside. waitForWindow() stores the window found by title, which takeFocus() relies on, and
 * both return the top-level window around it. Waits pump the message loop, so the editor under
 * test keeps running meanwhile.
 */
#include "OtherApplication.h"

#include "EditorHarness.h"

OtherApplication::OtherApplication()
{
    // exec puts xev in the shell's place, so killing the child process ends xev itself.
    started = process.start (juce::StringArray{ "sh", "-c", "exec xev -geometry 320x240+20+20 -name 'another application' > '"
                                                              + output.getFile().getFullPathName() + "'" });
}

OtherApplication::~OtherApplication()
{
    process.kill();
}

XWindows::Window OtherApplication::waitForWindow()
{
    const auto find = []
    {
        juce::ChildProcess search;

        if (! search.start (juce::StringArray{ "xdotool", "search", "--onlyvisible", "--name", "^another application$" }))
            return juce::String();

        EditorHarness::pumpUntil ([&] { return ! search.isRunning(); }, EditorHarness::patienceMs);
        return search.readAllProcessOutput().trim().upToFirstOccurrenceOf ("\n", false, false);
    };

    EditorHarness::pumpUntil (
        [&]
        {
            // No match yet gives empty text, which reads as 0 and keeps the poll going.
            window = (XWindows::Window) find().getLargeIntValue();
            return window != 0;
        },
        EditorHarness::patienceMs);

    return window != 0 ? XWindows::topLevelOf (window) : 0;
}

XWindows::Window OtherApplication::takeFocus (bool byClick)
{
    const auto topLevel = waitForWindow();

    if (topLevel == 0)
        return 0;

    // Once, as an application does: trying again would outlast a fight for the keys that the
    // tests are there to find.
    if (! byClick)
    {
        XWindows::setInputFocus (window);
        return topLevel;
    }

    const auto focused = EditorHarness::pumpUntil (
        [&]
        {
            // Inside the window as requested: 320x240 at 20,20 spans 20 to 340 across and 20 to
            // 260 down.
            EditorHarness::xdotool ({ "mousemove", "180", "140", "click", "1" });
            EditorHarness::pumpFor (200);
            return XWindows::topLevelOf (XWindows::inputFocus()) == topLevel;
        },
        EditorHarness::patienceMs);

    return focused ? topLevel : 0;
}

bool OtherApplication::receivedKey (const char* keysym) const
{
    // The separators on both sides make the whole keysym name match, so "q" is not found in a
    // longer name ending in q.
    return output.getFile().loadFileAsString().contains (juce::String (", ") + keysym + "), same_screen");
}

int samplesOutside (XWindows::Window topLevel, int forMs)
{
    int outside = 0;

    for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) forMs; juce::Time::getMillisecondCounter() < end;)
    {
        EditorHarness::pumpFor (100);

        if (XWindows::topLevelOf (XWindows::inputFocus()) != topLevel)
            ++outside;
    }

    return outside;
}
