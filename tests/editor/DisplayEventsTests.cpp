#include "EditorHarness.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const juce::StringArray displayEventNames { "filterCurveUpdate", "spectrumUpdate", "scopeUpdate", "envUpdate" };

// A page-side log of the newest display events, in arrival order, beside the page's own listeners.
// An object's property order is taken in the page, as the page's own listener sees it; the
// trip back through the script evaluation's result does not keep it.
const char* const recordDisplayEvents = R"((() => {
    const log = window.__displayEvents = [];
    for (const name of ['filterCurveUpdate', 'spectrumUpdate', 'scopeUpdate', 'envUpdate'])
        window.__JUCE__.backend.addEventListener(name, payload => {
            log.push({ name, payload, keys: Array.isArray(payload) ? [] : Object.keys(payload) });
            if (log.length > 40)
                log.shift();
        });
    return true;
})())";

bool isNumberIn (const juce::var& value, double low, double high)
{
    return (value.isDouble() || value.isInt() || value.isInt64()) && (double) value >= low && (double) value <= high;
}

// Checks one array payload: its length, every entry a number in range; returns the smallest
// and the largest entry.
std::pair<double, double> checkArray (const juce::var& payload, int expectedSize, double low, double high, const char* name)
{
    std::pair<double, double> extremes { high, low };
    const auto* entries = payload.getArray();

    if (entries == nullptr)
    {
        ADD_FAILURE() << name << " did not carry an array";
        return extremes;
    }

    EXPECT_EQ (entries->size(), expectedSize) << name;

    for (int i = 0; i < entries->size(); ++i)
    {
        const auto& entry = entries->getReference (i);
        EXPECT_TRUE (isNumberIn (entry, low, high)) << name << "[" << i << "] = " << entry.toString();
        extremes = { std::min (extremes.first, (double) entry), std::max (extremes.second, (double) entry) };
    }

    return extremes;
}
} // namespace

// While a note plays, every tick delivers the four display events to the page in order, with
// the documented lengths and ranges, and the scope, spectrum and amplifier envelope show the note.
TEST (DisplayEvents, PageReceivesTheFourEventsInOrderWhileANotePlays)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto installed = harness.evaluate (recordDisplayEvents);
    ASSERT_TRUE (installed.ok) << installed.error;

    harness.setParameter ("ampSustain", 1.0f);
    harness.startPlaying();
    harness.processor().addKeyboardNote (57, true, 0.8f);

    ASSERT_TRUE (harness.waitForScript ("window.__displayEvents.length === 40 && window.__displayEvents.slice(0, 4).every("
                                        "e => e.name !== 'envUpdate' || e.payload.ampEnv > 0.5)"))
        << "no full run of display events while the note sounded";

    const auto logged = harness.evaluate ("window.__displayEvents");
    ASSERT_TRUE (logged.ok) << logged.error;
    const auto* events = logged.value.getArray();
    ASSERT_NE (events, nullptr);

    // The log may begin inside a tick; from the first curve on, the names repeat in order.
    int first = 0;
    while (first < events->size() && (*events)[first]["name"].toString() != displayEventNames[0])
        ++first;

    ASSERT_LE (first, 3);
    const auto ticks = (events->size() - first) / 4;
    ASSERT_GE (ticks, 8);

    auto loudestScope = 0.0, loudestSpectrum = -100.0;

    for (int t = 0; t < ticks; ++t)
    {
        SCOPED_TRACE (testing::Message() << "tick " << t);

        for (int e = 0; e < 4; ++e)
            ASSERT_EQ ((*events)[first + 4 * t + e]["name"].toString(), displayEventNames[e]);

        const auto payload = [&] (int e) { return (*events)[first + 4 * t + e]["payload"]; };

        checkArray (payload (0), 256, -120.0, 1000.0, "filterCurveUpdate");
        loudestSpectrum = std::max (loudestSpectrum, checkArray (payload (1), 256, -100.0, 1000.0, "spectrumUpdate").second);
        const auto [scopeLow, scopeHigh] = checkArray (payload (2), 128, -1.0, 1.0, "scopeUpdate");
        loudestScope = std::max ({ loudestScope, -scopeLow, scopeHigh });

        const auto* envelope = payload (3).getDynamicObject();
        ASSERT_NE (envelope, nullptr);
        EXPECT_EQ (envelope->getProperties().size(), 4);
        const char* const keys[] = { "filterEnv", "ampEnv", "lfo", "lfoPhase" };
        const double lows[] = { 0.0, 0.0, -1.0, 0.0 };
        const auto pageKeys = (*events)[first + 4 * t + 3]["keys"];

        for (int p = 0; p < 4; ++p)
        {
            EXPECT_EQ (pageKeys[p].toString().toStdString(), keys[p]) << "property order";
            const auto value = envelope->getProperty (keys[p]);
            EXPECT_TRUE (isNumberIn (value, lows[p], 1.0)) << keys[p] << " = " << value.toString();
        }

        EXPECT_GT ((double) envelope->getProperty ("ampEnv"), 0.5) << "the sustained note";
    }

    EXPECT_GT (loudestScope, 0.05) << "the scope showed nothing of the note";
    EXPECT_GT (loudestSpectrum, -40.0) << "the spectrum showed nothing of the note";
}
