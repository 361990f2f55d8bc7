/*
 * Counts the heap allocations of single processBlock calls and expects none in any voice mode.
 * RealtimeProcessing owns a processor set up with many sound sources and modulations switched on,
 * plus audio and MIDI buffers that it reuses for every block. Each test sends a sequence of blocks
 * through process, and the sequence matters: voices, pedal and held keys left by one block are the
 * starting point of the next.
 */
#include "AllocationCounter.h"
#include "ProcessorTestUtils.h"

using namespace ProcessorTestUtils;

namespace
{
// Feeds processBlock prepared MIDI and counts what processBlock alone allocates.
// The MIDI buffer is reserved up front, as a host's is, so merging keyboard
// notes into it never has to grow it.
class RealtimeProcessing
{
public:
    explicit RealtimeProcessing (int voiceMode)
    {
        setParameter (processor, ids::voiceMode, (float) voiceMode);
        setParameter (processor, ids::oscWave, 3.0f);
        setParameter (processor, ids::osc2Wave, 3.0f);
        setParameter (processor, ids::osc2Level, 1.0f);
        setParameter (processor, ids::subLevel, 1.0f);
        setParameter (processor, ids::noiseLevel, 0.5f);
        setParameter (processor, ids::resonance, 0.98f);
        setParameter (processor, ids::keyTrack, 1.0f);
        setParameter (processor, ids::velToFilter, 1.0f);
        setParameter (processor, ids::lfoShape, 3.0f);
        setParameter (processor, ids::lfoRate, 20.0f);
        setParameter (processor, ids::lfoToCutoff, 1.0f);
        setParameter (processor, ids::lfoToPitch, 12.0f);
        setParameter (processor, ids::lfoToPw, 1.0f);
        setParameter (processor, ids::glide, 0.01f);
        setParameter (processor, ids::ampRelease, 0.02f);
        // Activation comes after the settings and before the first counted block, so whatever it
        // allocates stays out of the counts.
        processor.prepareToPlay (44100.0, blockSize);
        // Reserving once here is enough, as clearing a JUCE MIDI buffer keeps its storage.
        midi.ensureSize (8192);
    }

    int process (const std::vector<TimedMessage>& events = {}, bool withKeyboardNote = false)
    {
        midi.clear();

        for (const auto& event : events)
            midi.addEvent (event.message, event.position);

        // The note is queued outside the counted scope; only merging it into the block is
        // measured.
        if (withKeyboardNote)
            processor.addKeyboardNote (80, true, 0.8f);

        // Counting starts after the events are in place and is read before the counter goes out of
        // scope, so filling the MIDI buffer does not count.
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        return counter.allocations();
    }

    static constexpr int blockSize = 256;
    MossglenAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// Every note here finds a free voice; stealing has a test of its own below.
TEST (RealtimeSafety, PolyBlocksAllocateNothing)
{
    RealtimeProcessing rt (poly);
    std::vector<TimedMessage> chord;

    // Notes 48 to 62 start three samples apart with velocities from 40 to 110. With the keyboard's
    // note 80 they fill the 16 voices exactly, so nothing is stolen.
    for (int i = 0; i < 15; ++i)
        chord.push_back (noteOn (i * 3, 48 + i, 40 + i * 5));

    EXPECT_EQ (rt.process (chord, true), 0) << "sixteen note-ons, one from the keyboard";
    EXPECT_EQ (rt.process ({ pitchWheel (30, 12000), controller (40, 1, 64) }), 0) << "wheel and controller";
    EXPECT_EQ (rt.process ({ controller (0, 64, 127), noteOff (5, 50), noteOff (6, 80) }), 0) << "sustain pedal";
    EXPECT_EQ (rt.process ({ controller (0, 64, 0), noteOff (10, 48), noteOff (200, 52) }), 0) << "pedal up";

    // Twenty blocks are 5120 samples, while the 0.02 s release lasts 882. The four notes let go
    // above have therefore ended and leave free voices for the three notes that follow.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (rt.process(), 0) << "sustained block " << i;

    EXPECT_EQ (rt.process ({ noteOn (0, 48), noteOn (100, 50), noteOn (255, 52) }), 0) << "freed voices reused";
    EXPECT_EQ (rt.process ({ controller (0, 123, 0), controller (10, 120, 0) }), 0) << "all notes off";
    EXPECT_EQ (rt.process(), 0) << "release tails";
}

TEST (RealtimeSafety, PolyStealingAllocatesNothing)
{
    RealtimeProcessing rt (poly);
    std::vector<TimedMessage> overlapping;

    // Notes start every 10 samples without a note-off, so from the seventeenth on each one has to
    // take a voice in use.
    for (int i = 0; i < 24; ++i)
        overlapping.push_back (noteOn (i * 10, 40 + i, 40 + i * 3));

    EXPECT_EQ (rt.process (overlapping), 0) << "24 overlapping notes on 16 voices";
    EXPECT_EQ (rt.process ({ noteOff (0, 50), controller (1, 64, 127), noteOff (2, 52), noteOn (20, 75), noteOn (40, 50), noteOn (60, 40) }), 0)
        << "steals of a released voice, a voice held by the pedal and a voice at the same pitch";

    // The positions run from 0 to 200, so steals occur at different points within a block.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (rt.process ({ noteOn (i * 50, 80 + i) }), 0) << "steal in block " << i;
}

TEST (RealtimeSafety, MonoAndLegatoBlocksAllocateNothing)
{
    for (const int mode : { mono, legato })
    {
        SCOPED_TRACE (mode == mono ? "Mono" : "Legato");
        RealtimeProcessing rt (mode);

        EXPECT_EQ (rt.process ({ noteOn (0, 60), noteOn (64, 64), noteOn (128, 67) }), 0) << "overlapping keys";
        EXPECT_EQ (rt.process(), 0) << "glide";
        // Position 255 is the last sample of the block, so the final note-on has one sample left
        // to render.
        EXPECT_EQ (rt.process ({ noteOff (0, 67), pitchWheel (10, 0), noteOff (100, 60), noteOn (255, 60) }), 0) << "returns";
        // Position 300 lies beyond the 256 samples of the block, so an event past the end is
        // covered too.
        EXPECT_EQ (rt.process ({ controller (0, 64, 127), noteOn (300, 72) }, true), 0) << "pedal, late event, keyboard";

        std::vector<TimedMessage> manyKeys;

        for (int i = 0; i < 40; ++i)
            manyKeys.push_back (noteOn (i, 30 + i));

        EXPECT_EQ (rt.process (manyKeys), 0) << "more keys than remembered";

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (rt.process(), 0) << "sustained block " << i;

        EXPECT_EQ (rt.process ({ controller (0, 123, 0), noteOn (10, 50), controller (20, 120, 0) }), 0) << "all off";

        // The parameter changes outside the counted call; the processor meets the new mode in the
        // next block, while its voices and keys still come from the old one.
        setParameter (rt.processor, ids::voiceMode, mode == mono ? legato : poly);
        EXPECT_EQ (rt.process ({ noteOn (0, 55) }), 0) << "mode change";
    }
}
} // namespace
