#include "EditorHarness.h"
#include "HostWindow.h"

#include <algorithm>

// One step of JUCE's own Linux message loop (what MessageManager::runDispatchLoopUntil
// runs, which this build of JUCE leaves out). Safe here because tests never run from
// inside a message callback.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The time left until a moment of the millisecond counter, at least 1 ms: a question asked within
// a wait has as long to be answered as the wait itself has left.
int msUntil (double end)
{
    return juce::jmax (1, (int) (end - juce::Time::getMillisecondCounterHiRes()));
}
} // namespace

class EditorHarness::BlockPump final : private juce::Timer
{
public:
    explicit BlockPump (MossglenAudioProcessor& p) : processor (p) { startTimer (5); }

    juce::MidiBuffer played;

private:
    void timerCallback() override
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // Each block's events keep their place after the blocks before it.
        played.addEvents (midi, 0, -1, blockStart);
        blockStart += buffer.getNumSamples();
    }

    int blockStart = 0;

    MossglenAudioProcessor& processor;
    juce::AudioBuffer<float> buffer{ 2, 256 };
};

EditorHarness::EditorHarness (int width, int height, Placement placement) : plugin (std::make_unique<MossglenAudioProcessor>())
{
    plugin->prepareToPlay (44100.0, 512);
    pluginEditor = dynamic_cast<MossglenAudioProcessorEditor*> (plugin->createEditorIfNeeded());

    if (pluginEditor == nullptr)
    {
        ADD_FAILURE() << "createEditor did not give a Mossglen editor";
        return;
    }

    // The editor starts its page from the message loop, once the host's call has returned.
    pumpUntil ([this] { return pluginEditor->getBrowserView() != nullptr || pluginEditor->getDownloadLink() != nullptr; }, patienceMs);

    if (pluginEditor->getBrowserView() == nullptr)
        ADD_FAILURE() << "the browser view could not start: the editor chose its notice page "
                         "(are WebKitGTK's libraries, libwebkit2gtk-4.1-dev, installed?)";

    hostWindow = std::make_unique<HostWindow>();
    pluginEditor->setSize (width, height);

    if (placement == Placement::content)
    {
        hostWindow->setContentNonOwned (pluginEditor, true);
        hostWindow->centreWithSize (hostWindow->getWidth(), hostWindow->getHeight());
        hostWindow->setVisible (true);
        return;
    }

    // As a VST3 host and JUCE's plug-in wrapper do it: the host's window first, then the editor
    // in a window of its own inside it.
    hostWindow->centreWithSize (width, height);
    hostWindow->setVisible (true);
    pluginEditor->addToDesktop (0, hostWindow->getPeer()->getNativeHandle());
    pluginEditor->setTopLeftPosition ({});
    pluginEditor->setVisible (true);
}

EditorHarness::~EditorHarness()
{
    if (hostWindow != nullptr)
        hostWindow->clearContentComponent();

    delete pluginEditor;
    hostWindow.reset();
    blockPump.reset();
    plugin.reset();
}

void EditorHarness::startPlaying()
{
    if (blockPump == nullptr)
        blockPump = std::make_unique<BlockPump> (*plugin);
}

juce::MidiBuffer EditorHarness::takePlayedMidi()
{
    juce::MidiBuffer midi;

    if (blockPump != nullptr)
        midi.swapWith (blockPump->played);

    return midi;
}

juce::String EditorHarness::notesPlayed()
{
    juce::StringArray events;

    for (const auto event : takePlayedMidi())
        if (const auto message = event.getMessage(); message.isNoteOnOrOff())
            events.add ((message.isNoteOn() ? "+" : "-") + juce::String (message.getNoteNumber()));

    return events.joinIntoString (" ");
}

bool EditorHarness::waitForNotes (const juce::String& expected, int timeoutMs)
{
    juce::String played;
    const auto arrived = pumpUntil (
        [&]
        {
            played = (played + " " + notesPlayed()).trim();
            return played.length() >= expected.length();
        },
        timeoutMs);

    EXPECT_EQ (played, expected);
    return arrived && played == expected;
}

bool EditorHarness::pressWhenThePageHasTheKeys (const char* key, int note, int timeoutMs)
{
    const auto held = "document.querySelector('#keyboard .key[data-note=\"" + juce::String (note) + "\"]').classList.contains('active')";
    auto* peer = view() != nullptr ? view()->getPeer() : nullptr;

    if (peer == nullptr)
        return false;

    // A key pressed while the keys are elsewhere never reaches the page, and one pressed while they are
    // with the page's window reaches it, however late: so the key is pressed once, when the keys are there.
    const auto pressed = pumpUntil (
        [&]
        {
            const auto topLevel = (XWindows::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            return XWindows::pressKeyWhileFocusIsIn (XWindows::embeddedClientBelow (topLevel), key);
        },
        timeoutMs);

    if (! pressed)
        return false;

    const auto played = waitForScript (held);
    return pressKey (key, false) && played;
}

bool EditorHarness::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

void EditorHarness::pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

EditorHarness::ScriptResult EditorHarness::evaluate (const juce::String& expression, int timeoutMs)
{
    if (view() == nullptr)
        return { false, {}, "no browser view" };

    // Shared with the callback, which may still arrive after a timeout.
    auto state = std::make_shared<std::pair<bool, ScriptResult>>();

    view()->evaluateJavascript (expression,
                                [state] (juce::WebBrowserComponent::EvaluationResult result)
                                {
                                    state->first = true;

                                    if (const auto* value = result.getResult())
                                        state->second = { true, *value, {} };
                                    else
                                        state->second = { false, {}, result.getError()->message };
                                });

    if (! pumpUntil ([state] { return state->first; }, timeoutMs))
        return { false, {}, "timed out after " + juce::String (timeoutMs) + " ms: " + expression };

    return state->second;
}

EditorHarness::ScriptResult EditorHarness::evaluateAsync (const juce::String& functionBody, int timeoutMs)
{
    const auto slot = "window.__harnessResults[" + juce::String (nextAsyncId++) + "]";
    const auto start =
        evaluate ("(() => { window.__harnessResults = window.__harnessResults || {}; " + slot +
                      " = null; (async () => { const Juce = await import('./js/juce/index.js'); " + functionBody +
                      "\n})().then(value => { " + slot + " = { done: true, value: value === undefined ? null : value }; }, " +
                      "error => { " + slot + " = { done: true, error: String(error) }; }); return true; })()",
                  timeoutMs);

    if (! start.ok)
        return start;

    ScriptResult result;
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto finished = pumpUntil (
        [&]
        {
            const auto poll = evaluate (slot, msUntil (end));

            if (! poll.ok || ! poll.value.isObject())
                return false;

            result.ok = ! poll.value.hasProperty ("error");
            result.value = poll.value["value"];
            result.error = poll.value["error"].toString();
            return true;
        },
        timeoutMs);

    if (! finished)
        return { false, {}, "timed out after " + juce::String (timeoutMs) + " ms: " + functionBody };

    return result;
}

bool EditorHarness::waitForScript (const juce::String& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    return pumpUntil (
        [&]
        {
            const auto result = evaluate ("Boolean(" + condition + ")", msUntil (end));
            return result.ok && (bool) result.value;
        },
        timeoutMs);
}

bool EditorHarness::waitForPage (int timeoutMs)
{
    if (view() == nullptr)
        return false;

    // The view shows a blank document before it opens the page, so the address counts too.
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    const auto loaded = waitForScript ("location.href.startsWith('" + root +
                                           "') && document.readyState === 'complete' "
                                           "&& typeof window.__JUCE__ === 'object'",
                                       timeoutMs);

    if (! loaded)
        ADD_FAILURE() << "the page did not load within " << timeoutMs << " ms";

    return loaded;
}

bool EditorHarness::xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    auto command = arguments;
    command.insert (0, "xdotool");

    if (! process.start (command))
        return false;

    return pumpUntil ([&] { return ! process.isRunning(); }, patienceMs) && process.getExitCode() == 0;
}

bool EditorHarness::pressKey (const char* key, bool down)
{
    return xdotool ({ down ? "keydown" : "keyup", key });
}

juce::Point<int> EditorHarness::screenPointOf (const juce::String& selector, float fx, float fy)
{
    const auto script = juce::String ("(() => { const el = document.querySelector('$selector'); el.scrollIntoView({ block: 'center' }); "
                                      "const r = el.getBoundingClientRect(); return [r.left + r.width * $fx, r.top + r.height * $fy]; })()")
                            .replace ("$selector", selector)
                            .replace ("$fx", juce::String (fx))
                            .replace ("$fy", juce::String (fy));
    const auto result = evaluate (script);
    EXPECT_TRUE (result.ok) << result.error;

    if (! result.ok || ! result.value.isArray())
        return {};

    return screenPointAt ({ (float) (double) result.value[0], (float) (double) result.value[1] });
}

juce::Point<int> EditorHarness::screenPointAt (juce::Point<float> pagePoint)
{
    auto* peer = view() != nullptr ? view()->getPeer() : nullptr;

    if (peer == nullptr)
        return {};

    const auto& top = peer->getComponent();
    const auto pixelsPerUnit = peer->getPlatformScaleFactor() * top.getDesktopScaleFactor();
    return XWindows::screenOrigin ((XWindows::Window) (juce::pointer_sized_uint) peer->getNativeHandle())
           + (top.getLocalPoint (view(), pagePoint) * (float) pixelsPerUnit).roundToInt();
}

bool EditorHarness::clickAt (const juce::String& selector, float fx, float fy, int clicks)
{
    // The browser takes pointer and key events in queues of their own, so a key pressed right
    // after a click can overtake it on a busy machine: the click is done once the page has seen
    // its releases. Before it, the page must have seen the pointer arrive at the point: the page's
    // window comes on screen only after its page has loaded, late on a busy machine, and the window
    // manager may still move the host's window, so a click sent at once could land elsewhere.
    const auto counted = evaluate ("(() => { if (window.__harnessReleases === undefined) { window.__harnessReleases = 0;"
                                   " window.addEventListener('pointerup', () => ++window.__harnessReleases, true);"
                                   " window.addEventListener('pointermove', (e) => {"
                                   " window.__harnessPointer = e.screenX + ',' + e.screenY; }, true); }"
                                   " window.__harnessPointer = ''; return window.__harnessReleases; })()");

    if (! counted.ok)
        return false;

    const auto pointerArrived = pumpUntil (
        [&]
        {
            const auto point = screenPointOf (selector, fx, fy);
            const auto x = juce::String (point.x), y = juce::String (point.y);
            return xdotool ({ "mousemove", juce::String (point.x + 1), y, "mousemove", x, y })
                   && evaluate ("window.__harnessPointer").value.toString() == x + "," + y;
        },
        patienceMs);

    return pointerArrived && xdotool ({ "click", "--repeat", juce::String (clicks), "1" })
           && waitForScript ("window.__harnessReleases >= " + juce::String ((int) counted.value + clicks));
}

void EditorHarness::setParameter (const char* id, float value)
{
    auto* parameter = plugin->apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float EditorHarness::parameterValue (const char* id) const
{
    auto* parameter = plugin->apvts.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

std::optional<XWindows::Popup> EditorHarness::waitForNewPopup (const std::vector<XWindows::Popup>& before, int timeoutMs)
{
    std::optional<XWindows::Popup> found;

    pumpUntil (
        [&]
        {
            for (const auto& popup : XWindows::popupsOnScreen())
                if (std::none_of (before.begin(), before.end(), [&] (const auto& old) { return old.window == popup.window; }))
                    found = popup;

            return found.has_value();
        },
        timeoutMs);

    return found;
}
