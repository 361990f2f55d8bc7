#pragma once

#include "PluginProcessor.h"
#include "SubVizAnalyzer.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <bitset>
#include <memory>
#include <vector>

namespace BrowserRuntime
{
class HelperWatch;
}

// The plug-in window: the page in a browser view, every parameter bound to it through
// a relay and an attachment, the page's native functions and the display feed. When the
// browser runtime cannot start, a notice page takes the view's place.
class MossglenAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MossglenAudioProcessorEditor (MossglenAudioProcessor&);
    ~MossglenAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The relays in the page's order, the browser view (null on the notice page), the
    // notice link (null with a browser view), and the options the view was built from,
    // which hold the native functions and the relays' event listeners as the page reaches them.
    const std::vector<std::unique_ptr<juce::WebSliderRelay>>& getSliderRelays() const noexcept { return sliderRelays; }
    const std::vector<std::unique_ptr<juce::WebComboBoxRelay>>& getComboRelays() const noexcept { return comboRelays; }
    juce::WebBrowserComponent* getBrowserView() const noexcept { return webView.get(); }
    juce::HyperlinkButton* getDownloadLink() const noexcept { return downloadLink.get(); }
    const juce::WebBrowserComponent::Options& getBrowserOptions() const noexcept { return browserOptions; }
    int getNumAttachments() const noexcept { return (int) (sliderAttachments.size() + comboAttachments.size()); }

    static constexpr int defaultWidth = 1180, defaultHeight = 1000;
    static constexpr int minWidth = 820, minHeight = 560, maxWidth = 1700, maxHeight = 1300;
    static constexpr int displayIntervalMs = 33;

private:
    // Counts the change gestures that the page opened on one numeric parameter, so that
    // a window closed in mid-drag does not leave the host's gesture open.
    class PageGestureWatcher final : private juce::WebSliderRelay::Listener
    {
    public:
        PageGestureWatcher (juce::WebSliderRelay&, juce::RangedAudioParameter&);
        ~PageGestureWatcher() override;

        void endOpenGestures();

    private:
        void sliderValueChanged (juce::WebSliderRelay*) override {}
        void initialUpdateRequested (juce::WebSliderRelay*) override {}
        void sliderDragStarted (juce::WebSliderRelay*) override { ++openGestures; }
        void sliderDragEnded (juce::WebSliderRelay*) override { openGestures = juce::jmax (0, openGestures - 1); }

        juce::WebSliderRelay& relay;
        juce::RangedAudioParameter& parameter;
        int openGestures = 0;
    };

    juce::WebBrowserComponent::Options createBrowserOptions();
    void addNativeFunctions (juce::WebBrowserComponent::Options&);
    void bindRelays();
    void startPage();
    void attachRelays();
    void releasePageNotes();
    void closePage();
    void giveKeysToPageWhenShown();
    void tellPageItsScale();
    bool pageIsRunning();
    void startNewPageOnceShownAgain();
    void timerCallback() override;

    MossglenAudioProcessor& processorRef;
    SubVizAnalyzer vizAnalyzer;
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelays;
    std::vector<std::unique_ptr<PageGestureWatcher>> gestureWatchers;
    juce::WebBrowserComponent::Options browserOptions;
    std::unique_ptr<BrowserRuntime::HelperWatch> helperWatch;
    std::unique_ptr<juce::WebBrowserComponent> webView;
    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> comboAttachments;
    std::unique_ptr<juce::HyperlinkButton> downloadLink;

    // Notes that the page's keyboard turned on and has not yet turned off.
    std::bitset<128> pageNotesOn;

    // The page takes the keys when the user comes to its window: for a few seconds from when the
    // host's window has them, the timer gives them back to the view whenever it has lost them.
    static constexpr int keyFocusAttemptTicks = 3000 / displayIntervalMs;
    int keyFocusTicksLeft = 0;
    // How long the keys may sit on a window of JUCE's own before the view takes them again.
    static constexpr int strandedKeysTicks = 300 / displayIntervalMs;
    int keysOnOwnWindowTicks = 0;
    bool viewWasShowing = false, focusInWindow = false;
    juce::pointer_sized_uint lastFocusedWindow = 0;

    // The screen pixels per unit of the editor last set on the page's window (0: not yet set).
    double pageScale = 0.0;

    // Set once the view's helper process has died; the page has gone with it, and the window
    // stays empty until the host hides it and shows it again, or opens a new one.
    bool helperEnded = false;
    bool hiddenSinceHelperEnded = false;

    // When the page last got a tick's events that it has not yet worked through (0: none).
    // A tick that would queue behind them is skipped; one that never comes back is given up
    // after a while, so that the feed cannot stop for good.
    double tickInFlightSinceMs = 0.0;
    static constexpr double tickGiveUpMs = 1000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MossglenAudioProcessorEditor)
};
