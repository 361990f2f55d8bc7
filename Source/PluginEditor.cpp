#include "PluginEditor.h"

#include "BrowserRuntime.h"
#include "HelperWatch.h"
#include "NativeWindow.h"
#include "NoticePage.h"
#include "PageResources.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
namespace ids = Mossglen::ParamIDs;

// The page's SLIDER_IDS and COMBO_IDS, element for element.
const char* const sliderIds[]{
    ids::pulseWidth, ids::subLevel,        ids::noiseLevel,  ids::osc2Coarse,    ids::osc2Fine,      ids::osc2Level,   ids::cutoff,
    ids::resonance,  ids::filterEnvAmount, ids::keyTrack,    ids::velToFilter,   ids::lfoRate,       ids::lfoToCutoff, ids::lfoToPitch,
    ids::lfoToPw,    ids::filterAttack,    ids::filterDecay, ids::filterSustain, ids::filterRelease, ids::ampAttack,   ids::ampDecay,
    ids::ampSustain, ids::ampRelease,      ids::glide,       ids::outputLevel,
};

const char* const comboIds[]{ ids::oscWave, ids::osc2Wave, ids::filterType, ids::filterSlope, ids::lfoShape, ids::voiceMode };

constexpr float defaultKeyboardVelocity = 0.8f;

// The page's note as an int, or nothing for a number that no int holds (not finite, or
// beyond its range), whose conversion would be undefined. Other values convert as var does.
std::optional<int> keyboardNoteFrom (const juce::var& note)
{
    if (note.isDouble() || note.isInt64())
    {
        const auto value = (double) note;

        if (! (value > (double) std::numeric_limits<int>::min() - 1.0 && value < (double) std::numeric_limits<int>::max() + 1.0))
            return {};
    }

    return (int) note;
}

// The page's velocity within 0..1 (as the processor would take it), or the default for a
// value that is not a number: a double beyond float's range has no defined conversion.
float keyboardVelocityFrom (const juce::var& velocity)
{
    const auto value = (double) velocity;
    return std::isnan (value) ? defaultKeyboardVelocity : (float) juce::jlimit (0.0, 1.0, value);
}

// WebKitGTK is the only back end JUCE offers on Linux; the WebView2 options below are
// still set everywhere, and only the Windows build acts on them.
#if JUCE_WINDOWS
constexpr auto browserBackend = juce::WebBrowserComponent::Options::Backend::webview2;
#else
constexpr auto browserBackend = juce::WebBrowserComponent::Options::Backend::defaultBackend;
#endif

// One profile folder per user, shared by every instance, so that the page's stored
// settings are the same in every window.
juce::File browserDataFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // An empty base would put the folder at the root of the current drive.
    if (base == juce::File())
        base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    const auto folder = base.getChildFile ("Brenwick").getChildFile ("WebView2").getChildFile ("Mossglen");

#if JUCE_WINDOWS
    // Only WebView2 reads it; WebKitGTK keeps its own storage where it always does.
    folder.createDirectory();
#endif

    return folder;
}

// The page is the view's only content: it never navigates away from it, whatever asks (WebKit's
// back and forward buttons and keys, a script), to the blank page before it or anywhere else.
class PageView final : public juce::WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;

    bool pageAboutToLoad (const juce::String& url) override { return url.startsWith (getResourceProviderRoot()); }
};

juce::var toVarArray (const std::vector<float>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());

    for (const auto value : values)
        array.add ((double) value);

    return array;
}
} // namespace

MossglenAudioProcessorEditor::PageGestureWatcher::PageGestureWatcher (juce::WebSliderRelay& relayIn,
                                                                      juce::RangedAudioParameter& parameterIn)
    : relay (relayIn), parameter (parameterIn)
{
    relay.addListener (this);
}

MossglenAudioProcessorEditor::PageGestureWatcher::~PageGestureWatcher()
{
    relay.removeListener (this);
}

void MossglenAudioProcessorEditor::PageGestureWatcher::endOpenGestures()
{
    for (; openGestures > 0; --openGestures)
        parameter.endChangeGesture();
}

MossglenAudioProcessorEditor::MossglenAudioProcessorEditor (MossglenAudioProcessor& p) : AudioProcessorEditor (p), processorRef (p)
{
    NativeWindow::keepOwnXErrorsFromHost();
    bindRelays();

    // Starting the browser holds the message thread until its helper process runs, half a second
    // or, on a busy machine, seconds. A host in the middle of showing its window when it made the
    // editor would go on only after that, and a JUCE host then gives its window the focus: taken
    // from whichever application the user clicked meanwhile. So the host's call returns first.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MossglenAudioProcessorEditor> (this)]
                                     {
                                         if (editor != nullptr)
                                             editor->startPage();
                                     });

    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    startTimer (displayIntervalMs);
}

MossglenAudioProcessorEditor::~MossglenAudioProcessorEditor()
{
    stopTimer();
    closePage();
}

void MossglenAudioProcessorEditor::bindRelays()
{
    sliderRelays.clear();
    comboRelays.clear();

    for (const auto* id : sliderIds)
        sliderRelays.push_back (std::make_unique<juce::WebSliderRelay> (id));

    for (const auto* id : comboIds)
        comboRelays.push_back (std::make_unique<juce::WebComboBoxRelay> (id));

    browserOptions = createBrowserOptions();
    attachRelays();
}

void MossglenAudioProcessorEditor::startPage()
{
    if (juce::WebBrowserComponent::areOptionsSupported (browserOptions) && BrowserRuntime::canStart())
        helperWatch = std::make_unique<BrowserRuntime::HelperWatch> (
            [this]
            {
                webView = std::make_unique<PageView> (browserOptions);
                return webView.get();
            });

    if (webView == nullptr)
    {
        downloadLink = NoticePage::createDownloadLink();
        addAndMakeVisible (*downloadLink);
        resized();
        repaint();
        return;
    }

    addAndMakeVisible (*webView);
    webView->setBounds (getLocalBounds());
    tellPageItsScale();
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void MossglenAudioProcessorEditor::closePage()
{
    // The page can no longer end what it started once its window is gone.
    for (auto& watcher : gestureWatchers)
        watcher->endOpenGestures();

    releasePageNotes();

    gestureWatchers.clear();
    comboAttachments.clear();
    sliderAttachments.clear();

    viewWasShowing = false;
    tickInFlightSinceMs = 0.0;
    pageScale = 0.0;

    if (webView != nullptr)
    {
        removeChildComponent (webView.get());
        BrowserRuntime::retire ({ std::move (sliderRelays), std::move (comboRelays), std::move (webView), std::move (helperWatch) });
    }
}

juce::WebBrowserComponent::Options MossglenAudioProcessorEditor::createBrowserOptions()
{
    auto options =
        juce::WebBrowserComponent::Options{}.withNativeIntegrationEnabled().withKeepPageLoadedWhenBrowserIsHidden().withResourceProvider (
            [] (const juce::String& path) { return PageResources::getResource (path); });

    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);

    for (auto& relay : comboRelays)
        options = options.withOptionsFrom (*relay);

    addNativeFunctions (options);

    return options.withBackend (browserBackend)
        .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2{}
                                     .withUserDataFolder (browserDataFolder())
                                     .withStatusBarDisabled()
                                     .withBuiltInErrorPageDisabled());
}

// Each handler answers exactly once, before it returns, whatever arguments arrive:
// missing ones take their defaults or skip the action, others are converted.
void MossglenAudioProcessorEditor::addNativeFunctions (juce::WebBrowserComponent::Options& options)
{
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    using Arguments = juce::Array<juce::var>;
    using NativeFunction = juce::WebBrowserComponent::NativeFunction;

    // The view outlives its window for a moment (see BrowserRuntime::retire); a call that
    // arrives then is answered without reaching the closed editor.
    const auto whileOpen = [this] (NativeFunction handler) -> NativeFunction
    {
        return [editor = juce::Component::SafePointer<MossglenAudioProcessorEditor> (this),
                handler = std::move (handler)] (const Arguments& args, Completion complete)
        {
            if (editor != nullptr)
                handler (args, std::move (complete));
            else
                complete ({});
        };
    };

    options = options
                  .withNativeFunction ("uiMidi", whileOpen (
                                                     [this] (const Arguments& args, Completion complete)
                                                     {
                                                         const auto note = keyboardNoteFrom (args[0]);

                                                         if (args.size() >= 2 && note.has_value())
                                                         {
                                                             const auto velocity =
                                                                 args.size() >= 3 ? keyboardVelocityFrom (args[2]) : defaultKeyboardVelocity;
                                                             const auto isOn = (bool) args[1];

                                                             processorRef.addKeyboardNote (*note, isOn, velocity);
                                                             pageNotesOn.set ((size_t) (*note & 0x7f), isOn);
                                                         }

                                                         complete ({});
                                                     }))
                  .withNativeFunction ("getSampleRate",
                                       whileOpen ([this] (const Arguments&, Completion complete)
                                                  { complete (processorRef.currentSampleRate.load (std::memory_order_relaxed)); }))
                  .withNativeFunction ("applyFactoryPreset", whileOpen (
                                                                 [this] (const Arguments& args, Completion complete)
                                                                 {
                                                                     if (args.size() >= 1)
                                                                         processorRef.applyFactoryPreset (args[0].toString());

                                                                     complete (true);
                                                                 }))
                  .withNativeFunction ("getParameterDefaults",
                                       whileOpen (
                                           [this] (const Arguments&, Completion complete)
                                           {
                                               auto defaults = juce::DynamicObject::Ptr (new juce::DynamicObject());

                                               for (auto* parameter : processorRef.getParameters())
                                                   if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                                                       defaults->setProperty (ranged->getParameterID(), (double) ranged->getDefaultValue());

                                               complete (defaults.get());
                                           }))
                  .withNativeFunction ("getUiLanguage",
                                       whileOpen ([this] (const Arguments&, Completion complete)
                                                  { complete (MossglenAudioProcessor::languageCodeFromIndex (processorRef.uiLanguage)); }))
                  .withNativeFunction ("setUiLanguage",
                                       whileOpen (
                                           [this] (const Arguments& args, Completion complete)
                                           {
                                               if (args.size() >= 1)
                                                   processorRef.uiLanguage =
                                                       MossglenAudioProcessor::languageIndexFromCode (args[0].toString());

                                               complete (MossglenAudioProcessor::languageCodeFromIndex (processorRef.uiLanguage));
                                           }));
}

void MossglenAudioProcessorEditor::attachRelays()
{
    for (size_t i = 0; i < sliderRelays.size(); ++i)
    {
        if (auto* parameter = processorRef.apvts.getParameter (sliderIds[i]))
        {
            sliderAttachments.push_back (std::make_unique<juce::WebSliderParameterAttachment> (*parameter, *sliderRelays[i], nullptr));
            gestureWatchers.push_back (std::make_unique<PageGestureWatcher> (*sliderRelays[i], *parameter));
        }
    }

    for (size_t i = 0; i < comboRelays.size(); ++i)
        if (auto* parameter = processorRef.apvts.getParameter (comboIds[i]))
            comboAttachments.push_back (std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, *comboRelays[i], nullptr));
}

void MossglenAudioProcessorEditor::releasePageNotes()
{
    for (int note = 0; note < (int) pageNotesOn.size(); ++note)
        if (pageNotesOn.test ((size_t) note))
            processorRef.addKeyboardNote (note, false, 0.0f);

    pageNotesOn.reset();
}

void MossglenAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (downloadLink != nullptr)
        NoticePage::paint (g, getWidth(), getHeight());
    else if (webView == nullptr)
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MossglenAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());

    if (downloadLink != nullptr)
        downloadLink->setBounds (NoticePage::layoutFor (getWidth(), getHeight()).link);
}

void MossglenAudioProcessorEditor::giveKeysToPageWhenShown()
{
    const auto showing = webView != nullptr && webView->isShowing();
    const auto shownAgain = showing && ! viewWasShowing;
    viewWasShowing = showing;

    if (! showing)
        return;

    // Where the keys are is asked on every tick, and looked up in the window tree only when they
    // have moved. The user comes to the page's window when it opens or is shown again with the
    // keys, and when the host's window gets them back from another application or from none (the
    // window activated again, restored, or focused late by a window manager on a busy machine):
    // the page takes them then, as it does when the window first opens.
    if (const auto focused = NativeWindow::focusedWindow(); shownAgain || focused != lastFocusedWindow)
    {
        lastFocusedWindow = focused;
        const auto cameToWindow = NativeWindow::focusIsWithinTopLevel (*this);

        if (cameToWindow && (shownAgain || ! focusInWindow))
            keyFocusTicksLeft = keyFocusAttemptTicks;

        focusInWindow = cameToWindow;
    }

    // JUCE can miss the keys leaving the host's window and go on counting them as the view's. A
    // host that hides the editor then has JUCE hand them to the editor's parent, which takes the
    // X focus back from the application that has it; so the view lets go of them at once.
    const auto viewHasKeys = webView->hasKeyboardFocus (true);

    if (viewHasKeys && ! focusInWindow)
        webView->giveAwayKeyboardFocus();

    // Keys that go elsewhere end the attempt: the user has moved on.
    if (! focusInWindow)
        keyFocusTicksLeft = 0;

    if (keyFocusTicksLeft == 0)
        return;

    // A host's window manager may focus the host's own window a moment after it shows the
    // editor, so the view keeps asking for a short while, not only until it first has the keys.
    --keyFocusTicksLeft;

    // JUCE counts the keys as the view's once it has given them to it, even when its embedding had
    // not yet seen the page's window announce XEmbed (a helper that is slow to flush its requests)
    // and so left them on a window of JUCE's own, where they play nothing. If they stay there, the
    // view takes them again, the embedding now knowing. JUCE passes them through that window for a
    // moment as it hands them on, and taking them again then would tell the page it lost them.
    keysOnOwnWindowTicks = viewHasKeys && NativeWindow::focusIsOnOwnWindow (*webView) ? keysOnOwnWindowTicks + 1 : 0;

    if (viewHasKeys && keysOnOwnWindowTicks < strandedKeysTicks)
        return;

    keysOnOwnWindowTicks = 0;

    // The keys move only within the host's window: another application's window keeps them, even
    // one given the focus by a click a moment ago.
    NativeWindow::whileFocusIsWithinTopLevel (*this,
                                              [this]
                                              {
                                                  if (webView->hasKeyboardFocus (true))
                                                      webView->giveAwayKeyboardFocus();

                                                  webView->grabKeyboardFocus();
                                              });
}

// The page is laid out at the editor's size whatever the desktop's scale or the host's content scale:
// its window is told how many screen pixels one of the editor's units takes, whenever that changes
// (a host that sets a content scale, or a page that has just been embedded).
void MossglenAudioProcessorEditor::tellPageItsScale()
{
    const auto scale = NativeWindow::pixelsPerUnit (*webView);

    if (! juce::approximatelyEqual (scale, pageScale)
        && NativeWindow::setScaleOfEmbeddedWindows (*webView, BrowserRuntime::pageScaleProperty,
                                                    juce::roundToInt (scale * BrowserRuntime::pageScaleUnit)))
        pageScale = scale;
}

bool MossglenAudioProcessorEditor::pageIsRunning()
{
    if (webView == nullptr)
        return false;

    if (! helperWatch->hasEnded())
        return true;

    // The page went with its helper. JUCE's embedding of the helper's window still refers to that
    // window, now destroyed, on every focus change, move or resize, so the view leaves the window
    // at once.
    helperEnded = true;
    hiddenSinceHelperEnded = false;
    closePage();
    repaint();
    return false;
}

void MossglenAudioProcessorEditor::startNewPageOnceShownAgain()
{
    // Hosts that keep the editor when their window closes (Ardour does) hide it and show it again:
    // the window that the user opens again gets a new page, with the values of now.
    if (! NativeWindow::isOnScreen (*this))
    {
        hiddenSinceHelperEnded = true;
        return;
    }

    if (! hiddenSinceHelperEnded)
        return;

    helperEnded = false;
    bindRelays();
    startPage();
    repaint();
}

void MossglenAudioProcessorEditor::timerCallback()
{
    vizAnalyzer.updateScope (processorRef);
    vizAnalyzer.updateSpectrum (processorRef);
    vizAnalyzer.updateFilterCurve (processorRef);

    if (helperEnded)
        startNewPageOnceShownAgain();

    if (! pageIsRunning())
        return;

    tellPageItsScale();
    giveKeysToPageWhenShown();

    // A host may minimise or hide the window around the editor and keep it: nothing is sent
    // then, and the first tick back in sight sends the newest data.
    if (! NativeWindow::isOnScreen (*webView))
        return;

    // The page's input waits behind whatever it still has to draw, so a page that falls behind
    // (a slow or busy machine) is given no more until it has caught up: a key let go then ends
    // its note at once instead of behind a growing backlog of ticks.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (tickInFlightSinceMs > 0.0 && now - tickInFlightSinceMs < tickGiveUpMs)
        return;

    auto envelopes = juce::DynamicObject::Ptr (new juce::DynamicObject());
    envelopes->setProperty ("filterEnv", (double) processorRef.displayFilterEnv.load (std::memory_order_relaxed));
    envelopes->setProperty ("ampEnv", (double) processorRef.displayAmpEnv.load (std::memory_order_relaxed));
    envelopes->setProperty ("lfo", (double) processorRef.displayLfoValue.load (std::memory_order_relaxed));
    envelopes->setProperty ("lfoPhase", (double) processorRef.displayLfoPhase.load (std::memory_order_relaxed));

    webView->emitEventIfBrowserIsVisible ("filterCurveUpdate", toVarArray (vizAnalyzer.filterCurveDb));
    webView->emitEventIfBrowserIsVisible ("spectrumUpdate", toVarArray (vizAnalyzer.spectrumDb));
    webView->emitEventIfBrowserIsVisible ("scopeUpdate", toVarArray (vizAnalyzer.scopePoints));
    webView->emitEventIfBrowserIsVisible ("envUpdate", envelopes.get());

    // Scripts run in the order they are sent: this one answers once the page has handled the
    // four events before it.
    tickInFlightSinceMs = now;
    webView->evaluateJavascript ("0",
                                 [editor = juce::Component::SafePointer<MossglenAudioProcessorEditor> (this)] (const auto&)
                                 {
                                     if (editor != nullptr)
                                         editor->tickInFlightSinceMs = 0.0;
                                 });
}
