#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A host's window for a plug-in's editor, with the native title bar. It reaches the desktop only
// when first shown (or added there by hand), once its content has given it its size: a window
// resized after its X window exists can be put back to its first size by a window manager that
// handles the requests late, as openbox does on a busy machine.
class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow() : DocumentWindow ("Mossglen", juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        setUsingNativeTitleBar (true);
    }

    void setVisible (bool shouldBeVisible) override
    {
        if (shouldBeVisible && ! isOnDesktop())
            addToDesktop();

        DocumentWindow::setVisible (shouldBeVisible);
    }

    void closeButtonPressed() override {}
};
