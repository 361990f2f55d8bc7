#include "EditorHosting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && juce::String (argv[1]) == EditorHosting::holdEditorOpenArgument)
        return EditorHosting::holdEditorOpen();

    return RUN_ALL_TESTS();
}
