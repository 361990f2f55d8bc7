#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The tests run on the message thread, as the editor does in a host.
int main (int argc, char** argv)
{
    // These tests open no window and must reach no X server. Without DISPLAY, JUCE falls back
    // to ":0", which may be another test's private server, and this process would die with
    // it. Xlib rejects this name as malformed before it connects anywhere.
    setenv ("DISPLAY", ":none", 1);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
