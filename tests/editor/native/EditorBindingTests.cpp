/*
 * Drives an editor that has no browser view and checks that page, parameters and host stay in step
 * both ways. Page events go in through the listeners that the relays put in the browser options.
 * What comes of them is read from the parameters, from HostListener's counts by parameter index,
 * and from the MIDI of the next block. Each test builds its own ViewlessEditor, so nothing carries
 * over between tests. A HostListener has to exist before the events it counts, and is declared
 * after the fixture so that it unregisters while the processor still lives.
 */
#include "EditorTestUtils.h"
#include "NoticePage.h"

using namespace EditorTestUtils;

namespace
{
// The page's SLIDER_IDS and COMBO_IDS.
const char* const pageSliderIds[]{ "pulseWidth",   "subLevel",    "noiseLevel",    "osc2Coarse",      "osc2Fine",
                                   "osc2Level",    "cutoff",      "resonance",     "filterEnvAmount", "keyTrack",
                                   "velToFilter",  "lfoRate",     "lfoToCutoff",   "lfoToPitch",      "lfoToPw",
                                   "filterAttack", "filterDecay", "filterSustain", "filterRelease",   "ampAttack",
                                   "ampDecay",     "ampSustain",  "ampRelease",    "glide",           "outputLevel" };
// The order in both arrays counts: listeners are compared as a sequence, sliders before menus, and
// RelaysFollowHostChanges uses a slider's position as the index of its relay.
const char* const pageComboIds[]{ "oscWave", "osc2Wave", "filterType", "filterSlope", "lfoShape", "voiceMode" };

// Compares by text and gives the first match, or -1 when the id is not there. Callers must rule
// out -1 before they cast to size_t, which would turn it into a huge index.
int indexOf (const char* const* ids, int count, const juce::String& id)
{
    for (int i = 0; i < count; ++i)
        if (id == ids[i])
            return i;

    return -1;
}

juce::RangedAudioParameter& parameter (MossglenAudioProcessor& processor, const char* id)
{
    // The id must be one that the processor's apvts holds. ASSERT_NE cannot stand here, since it
    // returns without a value and this function has to return a reference.
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (EditorWithoutBrowser, ShowsTheNoticeWithItsLinkAndStillBindsAllParameters)
{
    ViewlessEditor fixture;
    auto& editor = *fixture.editor;

    EXPECT_EQ (editor.getBrowserView(), nullptr);
    auto* link = editor.getDownloadLink();
    // The fixture stops running messages once the link exists or the queue is empty, so the link
    // may still be null here; the assertion ends the test before the pointer is used.
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (link->isVisible());
    EXPECT_EQ (link->getParentComponent(), &editor);
    EXPECT_EQ (link->getButtonText(), NoticePage::texts().linkText);
    EXPECT_EQ (link->getURL().toString (false), NoticePage::texts().linkUrl);

    // One attachment for each relay: 25 sliders and 6 menus make 31, bound although no browser
    // view exists.
    EXPECT_EQ (editor.getNumAttachments(), 31);
    EXPECT_EQ (editor.getSliderRelays().size(), 25u);
    EXPECT_EQ (editor.getComboRelays().size(), 6u);

    // The page finds each relay under its identifier; the options carry exactly the relays' listeners, in page order.
    juce::StringArray expected, registered;

    for (auto* id : pageSliderIds)
        expected.add (juce::String ("__juce__slider") + id);

    for (auto* id : pageComboIds)
        expected.add (juce::String ("__juce__comboBox") + id);

    // Compared as a list, not as a set, so a listener that is missing, extra, doubled or out of
    // place fails the test.
    for (const auto& listener : editor.getBrowserOptions().getEventListeners())
        registered.add (listener.first.toString());

    EXPECT_EQ (registered, expected);

    juce::StringArray functions;

    for (const auto& function : editor.getBrowserOptions().getNativeFunctions())
        functions.add (function.first.toString());

    // Sorted by name, so that the check does not depend on the order in which the options hold the
    // functions.
    functions.sort (false);
    EXPECT_EQ (functions, juce::StringArray ({ "applyFactoryPreset", "getParameterDefaults", "getSampleRate", "getUiLanguage",
                                               "setUiLanguage", "uiMidi" }));

    EXPECT_EQ (editor.getWidth(), 1180);
    EXPECT_EQ (editor.getHeight(), 1000);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 820);
    EXPECT_EQ (constrainer->getMinimumHeight(), 560);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1700);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1300);
}

TEST (EditorWithoutBrowser, RelaysFollowHostChanges)
{
    ViewlessEditor fixture;
    auto& processor = fixture.processor;
    auto& editor = *fixture.editor;

    // Slider relays carry the value in the parameter's own units. (A menu relay keeps no
    // value of its own to read back; the window tests follow menus into the page.)
    const struct
    {
        const char* id;
        float hostValue;
    } cases[]{ { "cutoff", 1000.0f }, { "osc2Coarse", 7.0f }, { "outputLevel", -12.0f }, { "pulseWidth", 0.25f }, { "glide", 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        // The host side speaks in values from 0 to 1, hence the conversion. No message loop runs
        // before the relay is read, so the change has to reach it within this call.
        p.setValueNotifyingHost (p.convertTo0to1 (c.hostValue));
        const auto index = indexOf (pageSliderIds, (int) std::size (pageSliderIds), c.id);
        ASSERT_GE (index, 0);
        EXPECT_NEAR (editor.getSliderRelays()[(size_t) index]->getValue(), c.hostValue, 1.0e-3);
    }
}

TEST (EditorWithoutBrowser, PageChangesReachTheParameterInsideOneGesture)
{
    ViewlessEditor fixture;
    auto& processor = fixture.processor;
    auto& editor = *fixture.editor;
    HostListener host (processor);
    auto& cutoff = parameter (processor, "cutoff");

    // One whole drag. Slider events carry the parameter's own units, and the later value, 640, is
    // the one that must remain.
    sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("sliderDragStarted"));
    sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("valueChanged", 500.0));
    sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("valueChanged", 640.0));
    sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("sliderDragEnded"));

    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 640.0f, 0.5f);
    EXPECT_EQ (host.begins[cutoff.getParameterIndex()], 1);
    EXPECT_EQ (host.ends[cutoff.getParameterIndex()], 1);
    // One change for each valueChanged event; the start and end of the drag must not count as
    // changes.
    EXPECT_EQ (host.changes[cutoff.getParameterIndex()], 2);

    // A menu sends the normalised choice, and the host hears it as one complete change.
    auto& voiceMode = parameter (processor, "voiceMode");
    sendPageEvent (editor, "__juce__comboBoxvoiceMode", relayEvent ("valueChanged", 1.0));
    // 1.0 is the top of the normalised range, which is choice 2 here. A menu sends no drag events,
    // so this single event has to open and close the gesture itself.
    EXPECT_FLOAT_EQ (voiceMode.convertFrom0to1 (voiceMode.getValue()), 2.0f);
    EXPECT_EQ (host.begins[voiceMode.getParameterIndex()], 1);
    EXPECT_EQ (host.ends[voiceMode.getParameterIndex()], 1);
}

TEST (EditorWithoutBrowser, ClosingTheWindowEndsWhatThePageLeftOpen)
{
    ViewlessEditor fixture;
    auto& processor = fixture.processor;
    HostListener host (processor);
    auto& cutoff = parameter (processor, "cutoff");
    auto& resonance = parameter (processor, "resonance");

    {
        auto& editor = *fixture.editor;
        // A reference into the editor's own options: the inner block keeps it, and the editor
        // reference, from being used after the reset below.
        const auto& uiMidi = editor.getBrowserOptions().getNativeFunctions().at ("uiMidi");
        const auto play = [&] (juce::var note, bool isOn) { uiMidi ({ note, isOn }, [] (juce::var) {}); };

        // Six events. Note 64 goes on and off, and so does 67, whose release comes as 195 (195 -
        // 128 = 67). Note 60 goes on twice and is never released.
        play (60, true);
        play (64, true);
        play (64, false);
        play (188, true); // note 60 again, by its low seven bits
        play (67, true);
        play (67 + 128, false);

        sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("sliderDragStarted"));
        sendPageEvent (editor, "__juce__slidercutoff", relayEvent ("valueChanged", 900.0));
        sendPageEvent (editor, "__juce__sliderresonance", relayEvent ("sliderDragStarted"));
        sendPageEvent (editor, "__juce__sliderresonance", relayEvent ("sliderDragEnded"));
    }

    // Also empties the queue, so that the block taken after closing holds only what closing itself
    // sent.
    EXPECT_EQ (nextBlockMidi (processor).getNumEvents(), 6);
    ASSERT_EQ (host.begins[cutoff.getParameterIndex()], 1);
    ASSERT_EQ (host.ends[cutoff.getParameterIndex()], 0);

    // Destroys the editor alone; the processor and the listener stay to receive what it sends on
    // its way out.
    fixture.editor.reset();

    EXPECT_EQ (host.ends[cutoff.getParameterIndex()], 1) << "the open drag is ended";
    EXPECT_EQ (host.begins[resonance.getParameterIndex()], 1);
    EXPECT_EQ (host.ends[resonance.getParameterIndex()], 1) << "a finished drag is not ended twice";
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 900.0f, 0.5f) << "the value the page left stays";

    const auto midi = nextBlockMidi (processor);
    ASSERT_EQ (midi.getNumEvents(), 1) << "only the note still on is released";
    const auto message = (*midi.begin()).getMessage();
    // With false, a note-on of velocity 0 does not pass as a note-off. Though note 60 was pressed
    // twice, one release is expected.
    EXPECT_TRUE (message.isNoteOff (false));
    EXPECT_EQ (message.getChannel(), 1);
    EXPECT_EQ (message.getNoteNumber(), 60);
}

TEST (EditorWithoutBrowser, ClosingWithNothingOpenSendsNothing)
{
    ViewlessEditor fixture;
    HostListener host (fixture.processor);
    fixture.editor.reset();

    // The maps gain an entry only when a callback counts or a test indexes them, so empty means
    // that no gesture callback came for any parameter.
    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.ends.empty());
    EXPECT_TRUE (nextBlockMidi (fixture.processor).isEmpty());
}
