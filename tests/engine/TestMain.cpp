#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The parameter tree and the synthesiser expect JUCE's message machinery to exist.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
