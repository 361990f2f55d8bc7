#include "EditorHosting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Most of these tests open no window and must reach no X server: without DISPLAY, JUCE falls
    // back to ":0", which may be another test's private server, and this process would die with
    // it. Xlib rejects this name before it connects anywhere. The window tests run with a display.
    setenv ("DISPLAY", ":none", 0);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && juce::String (argv[1]) == EditorHosting::holdEditorOpenArgument)
        return EditorHosting::holdEditorOpen();

    return RUN_ALL_TESTS();
}
