/*
 * Puts a Kind's scaling in place on construction and takes it away on destruction. The constructor
 * goes through the environment, the X resource and the settings daemon in that order, skips what
 * the Kind leaves empty, and keeps in members what the destructor has to undo. Failures are
 * reported to the running test, not thrown.
 */
#include "ScaledDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// True only if the command starts, ends within 30 seconds and exits with 0.
bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}

// Whether a settings manager owns the screen's XSETTINGS selection, as GTK looks for one.
bool settingsArePublished()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);
    const auto owned = XGetSelectionOwner (display, selection) != None;
    XCloseDisplay (display);
    return owned;
}
} // namespace

ScaledDesktop::ScaledDesktop (const Kind& kind)
{
    for (const auto& variable : juce::StringArray::fromTokens (kind.environment, " ", ""))
    {
        // "GDK_SCALE=2" gives the name GDK_SCALE and the value 2; an empty environment has no
        // tokens and sets nothing.
        const auto name = variable.upToFirstOccurrenceOf ("=", false, false);
        setenv (name.toRawUTF8(), variable.fromFirstOccurrenceOf ("=", false, false).toRawUTF8(), 1);
        environmentNames.add (name);
    }

    if (kind.xftDpi > 0)
    {
        // Deleted at the end of this block, which is late enough because run() waits for xrdb.
        const juce::TemporaryFile resources;
        resources.getFile().replaceWithText ("Xft.dpi: " + juce::String (kind.xftDpi) + "\n");
        resourceSet = run ({ "xrdb", "-merge", resources.getFile().getFullPathName() });
        EXPECT_TRUE (resourceSet) << "xrdb could not set Xft.dpi";
    }

    if (juce::String (kind.settings).isNotEmpty())
    {
        settingsFile.getFile().replaceWithText (kind.settings);
        if (! settingsDaemon.start (juce::StringArray{ "xsettingsd", "-c", settingsFile.getFile().getFullPathName() }))
        {
            ADD_FAILURE() << "xsettingsd did not start";
            return;
        }

        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        // Stops early when the daemon dies, rather than sitting out the 30 seconds.
        while (! settingsArePublished() && settingsDaemon.isRunning() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);

        EXPECT_TRUE (settingsArePublished()) << "xsettingsd published no settings";
    }
}

ScaledDesktop::~ScaledDesktop()
{
    settingsDaemon.kill();

    if (resourceSet)
        run ({ "xrdb", "-remove" });

    for (const auto& name : environmentNames)
        unsetenv (name.toRawUTF8());
}
