/*
 * Checks how the processor saves its state to a binary block and what it takes from a block it is
 * given. A block is four magic bytes, a four-byte length, XML text and a closing zero byte; tests
 * either save one from a processor or assemble one by hand, load it, and compare parameters and
 * language before and after. Most loading tests share a fixture that starts far from the defaults,
 * so that an unwanted change and a missing one both show. The last test renders audio to see when
 * a loaded voice mode takes effect.
 */
#include "PluginProcessor.h"
#include "StateTextCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace ids = Mossglen::ParamIDs;

using Bytes = std::vector<char>;

// A state block assembled by hand, so that the reader is tested against the
// format rather than against JUCE's own writer.
Bytes makeBlock (const std::string& xmlText, int64_t lengthField)
{
    Bytes block { 'V', 'C', '2', '!' };
    // Narrowing wraps modulo 2^32, so a length of -1 is written as ff ff ff ff.
    const auto length = (uint32_t) lengthField;

    // Writes the lowest byte first: 300, which is 0x12c, becomes 2c 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((char) ((length >> shift) & 0xff));

    block.insert (block.end(), xmlText.begin(), xmlText.end());
    // The closing zero is not counted in the length field, so a correct block is 9 bytes longer
    // than its text: 8 of header and this one.
    block.push_back (0);
    return block;
}

Bytes makeBlock (const std::string& xmlText)
{
    return makeBlock (xmlText, (int64_t) xmlText.size());
}

// The space after the declaration belongs to the expected output: the layout test requires the
// root element to follow this exact text.
const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

Bytes save (MossglenAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The bytes are copied, so the result outlives the local memory block.
    return { static_cast<const char*> (block.getData()), static_cast<const char*> (block.getData()) + block.getSize() };
}

void load (MossglenAudioProcessor& processor, const Bytes& block)
{
    processor.setStateInformation (block.data(), (int) block.size());
}

// Loads on the calling thread, as a host does, while a watchdog gives the load a few
// seconds: a load that never returns ends the test program, which fails the test
// instead of hanging the run.
void loadWithinTimeLimit (MossglenAudioProcessor& processor, const void* data, int size, const std::string& name)
{
    std::promise<void> finished;
    // The thread uses name by reference and owns the future it waits on. Both stay valid because
    // the function joins the thread before it returns.
    std::thread watchdog ([&, done = finished.get_future()]
    {
        if (done.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            std::fprintf (stderr, "loading the block \"%s\" did not finish\n", name.c_str());
            std::fflush (stderr);
            // The loading thread may be stuck for good, so the process ends at once without
            // running destructors or exit handlers. That is also why stderr is flushed by hand
            // first.
            std::_Exit (EXIT_FAILURE);
        }
    });

    processor.setStateInformation (data, size);
    // Must come before the join: the watchdog returns as soon as the promise is fulfilled, and
    // would otherwise wait out its time and end the process.
    finished.set_value();
    watchdog.join();
}

float valueOf (MossglenAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

void setValue (MossglenAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float defaultOf (MossglenAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.apvts.getParameter (id);
    // The default is stored normalised, so it is converted to the plain units that valueOf
    // returns.
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// Moves every parameter well away from its default.
void setAllAwayFromDefault (MossglenAudioProcessor& processor)
{
    // The normalised value moves by at least 0.3 whatever the default is: a default of 0.49 goes
    // to 0.8 and one of 0.5 goes to 0.2.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
}

// The parameter values in plain units and the language at one moment. Equality is exact, without a
// tolerance, because a refused load must not touch any value at all.
struct Snapshot
{
    std::map<juce::String, float> values;
    int uiLanguage = 0;

    bool operator== (const Snapshot&) const = default;
};

Snapshot snapshotOf (MossglenAudioProcessor& processor)
{
    Snapshot snapshot;
    snapshot.uiLanguage = processor.uiLanguage;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            snapshot.values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    return snapshot;
}

// Digits sort before letters, which puts osc2Wave ahead of oscWave. The layout test matches saved
// children to this list by position, so a new parameter has to be inserted at its sorted place.
const std::vector<juce::String> idsInCodePointOrder {
    "ampAttack",   "ampDecay",    "ampRelease",  "ampSustain", "cutoff",     "filterAttack", "filterDecay",
    "filterEnvAmount", "filterRelease", "filterSlope", "filterSustain", "filterType", "glide", "keyTrack",
    "lfoRate",     "lfoShape",    "lfoToCutoff", "lfoToPitch", "lfoToPw",    "noiseLevel",   "osc2Coarse",
    "osc2Fine",    "osc2Level",   "osc2Wave",    "oscWave",    "outputLevel", "pulseWidth",  "resonance",
    "subLevel",    "velToFilter", "voiceMode"
};
} // namespace

TEST (StateBlock, FreshProcessorWritesTheFrameworkLayoutOverWhateverDestHeld)
{
    MossglenAudioProcessor processor;

    juce::MemoryBlock dest;
    // The destination starts larger than the state and full of a nonzero pattern, so a writer that
    // appended to it or kept its old size would fail the size checks below.
    dest.setSize (20000);
    dest.fillWith (0xab);
    processor.getStateInformation (dest);

    const auto* bytes = static_cast<const uint8_t*> (dest.getData());
    const auto size = dest.getSize();
    ASSERT_GT (size, 9u);
    ASSERT_LT (size, 20000u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Assembles the length from its bytes, lowest first, so the check does not depend on the byte
    // order of the machine.
    const auto length = (uint32_t) bytes[4] | (uint32_t) bytes[5] << 8 | (uint32_t) bytes[6] << 16 | (uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, size - 9);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ (text.rfind (declaration + "<PARAMETERS ", 0), 0u) << text.substr (0, 80);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("uiLanguage"), "en");
    ASSERT_EQ (xml->getNumChildElements(), 31);

    for (int i = 0; i < 31; ++i)
    {
        const auto* child = xml->getChildElement (i);
        const auto& id = idsInCodePointOrder[(size_t) i];
        EXPECT_EQ (child->getTagName(), "PARAM");
        ASSERT_EQ (child->getNumAttributes(), 2) << id;
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), id);
        // The tolerance grows with the value, since the text holds a limited number of digits: a
        // value of 2000 may be off by 0.02, and anything below 1 by 0.00001.
        EXPECT_NEAR (child->getDoubleAttribute ("value"), valueOf (processor, id.toRawUTF8()),
                     1.0e-5 * std::max (1.0f, std::abs (valueOf (processor, id.toRawUTF8()))))
            << id;
    }
}

TEST (StateBlock, EveryParameterAndLanguageSurviveSaveAndLoadIntoAFreshInstance)
{
    for (const auto language : { 0, 1, 2 })
    {
        MossglenAudioProcessor source;
        setAllAwayFromDefault (source);
        source.uiLanguage = language;
        const auto block = save (source);

        MossglenAudioProcessor restored;
        // The target starts with another language than the one to be loaded, 2 wrapping round to
        // 0, so a load that ignored the language would fail.
        restored.uiLanguage = (language + 1) % 3;
        const auto freshValues = snapshotOf (restored).values;
        load (restored, block);

        EXPECT_EQ (restored.uiLanguage, language);
        const auto expected = snapshotOf (source).values;
        const auto actual = snapshotOf (restored).values;
        ASSERT_EQ (actual.size(), 31u);

        for (const auto& [id, value] : expected)
        {
            // Guards the check after it: if a value equalled the fresh one, the comparison would
            // pass even without a load.
            EXPECT_NE (freshValues.at (id), value) << id << " starts where it should end";
            EXPECT_FLOAT_EQ (actual.at (id), value) << id;
        }
    }
}

TEST (StateBlock, LanguageIndexIsSavedAsItsCode)
{
    // Indices outside the three languages are written as English instead of making the save fail.
    const std::pair<int, const char*> cases[] { { 0, "en" }, { 1, "fr" }, { 2, "zh-Hans" }, { 3, "en" }, { -1, "en" } };

    for (const auto& [index, code] : cases)
    {
        MossglenAudioProcessor processor;
        processor.uiLanguage = index;
        const auto block = save (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("uiLanguage"), code) << index;
    }
}

TEST (LanguageCodes, MapExactCodesOnlyAndEverythingElseToEnglish)
{
    const std::pair<const char*, int> codes[] { { "en", 0 },      { "fr", 1 },       { "zh-Hans", 2 }, { "FR", 0 },
                                                { "de", 0 },      { "zh-hans", 0 },  { " fr", 0 },     { "fr ", 0 },
                                                { "", 0 },        { "zh-Hans ", 0 }, { "ZH-HANS", 0 } };

    for (const auto& [code, index] : codes)
    {
        EXPECT_EQ (MossglenAudioProcessor::languageIndexFromCode (code), index) << '"' << code << '"';

        // The same mapping applies to a code that arrives in a saved state.
        MossglenAudioProcessor processor;
        // Starts from a language other than the expected one, and never from English, so falling
        // back to English is seen as a change and not as an untouched value.
        processor.uiLanguage = index == 1 ? 2 : 1;
        // The root has no children, so only the language attribute is under test here.
        load (processor, makeBlock (declaration + "<PARAMETERS uiLanguage=\"" + code + "\"/>"));
        EXPECT_EQ (processor.uiLanguage, index) << "loaded \"" << code << '"';
    }

    for (const auto index : { 0, 1, 2 })
        EXPECT_EQ (MossglenAudioProcessor::languageIndexFromCode (MossglenAudioProcessor::languageCodeFromIndex (index)), index);

    for (const auto index : { -1, 3, 42 })
        EXPECT_EQ (MossglenAudioProcessor::languageCodeFromIndex (index), "en") << index;
}

// Starts each test with a processor whose parameters are all off their defaults and whose language
// is 1, beside a valid block holding the defaults and language 2. After a load, language 1 means
// the block was refused or named no language, and 2 means it was taken in.
class StateLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        setAllAwayFromDefault (processor);
        processor.uiLanguage = 1;
        before = snapshotOf (processor);

        // A block that would change every parameter and the language if it were taken in.
        MossglenAudioProcessor other;
        other.uiLanguage = 2;
        validBlock = save (other);
        // Strips the 8 header bytes and the closing zero, which leaves the bare XML for the tests
        // to alter and wrap again.
        validText = std::string (validBlock.data() + 8, validBlock.size() - 9);
    }

    MossglenAudioProcessor processor;
    Snapshot before;
    Bytes validBlock;
    std::string validText;
};

TEST_F (StateLoading, BadBlocksChangeNothing)
{
    struct Case
    {
        std::string name;
        Bytes block;
        // 0 means that the real size of the block is passed; any other value is passed as it
        // stands.
        int sizeOverride = 0;
    };

    std::vector<Case> cases;

    // Covers each cut up to a complete header with no text after it, including an empty block.
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "first " + std::to_string (size) + " bytes", Bytes (validBlock.begin(), validBlock.begin() + (long) size) });

    auto wrongMagic = validBlock;
    wrongMagic[3] = '?';
    cases.push_back ({ "wrong magic", wrongMagic });

    cases.push_back ({ "length 0", makeBlock (validText, 0) });
    cases.push_back ({ "length -1", makeBlock (validText, -1) });
    // Read as a signed 32-bit number this length is negative, though its low bits hold the true
    // size.
    cases.push_back ({ "length with the top bit set", makeBlock (validText, 0x80000000ll | (int64_t) validText.size()) });
    cases.push_back ({ "length cuts the text before the root closes", makeBlock (validText, (int64_t) validText.size() / 2) });
    // The closing zero and the 13 characters of the close tag make up 14 of these 40 bytes, so the
    // cut falls inside the content before it. The length field still states the full size.
    cases.push_back ({ "block cut before the root closes", Bytes (validBlock.begin(), validBlock.end() - 40) });
    cases.push_back ({ "text that is not XML", makeBlock ("this is not a saved state") });
    cases.push_back ({ "declaration only", makeBlock (declaration) });

    // The space in the search text matters: without it the match would be the root tag, which
    // begins with the same letters.
    const auto children = validText.substr (validText.find ("<PARAM "), validText.rfind ("</PARAMETERS>") - validText.find ("<PARAM "));

    // The children and the language are valid under each of these roots, so the tag name is the
    // only reason to refuse the block.
    for (const auto* root : { "STATE", "PARAMETERZ", "PARAM", "JUCEPrivateData", "x:PARAMETERS" })
        cases.push_back ({ std::string ("root ") + root,
                           makeBlock (declaration + "<" + root + " uiLanguage=\"zh-Hans\">" + children + "</" + root + ">") });

    // JUCE's parser reads past its buffer on a multi-byte sequence cut off at the end of the
    // text, and its own validity check does not look at continuation bytes.
    cases.push_back ({ "text ending inside a UTF-8 sequence", makeBlock (validText.substr (0, validText.size() - 1) + "\xeb") });
    // Five characters into the close tag is just after "</PAR", so the lead byte inserted there is
    // followed by plain ASCII letters where its continuation bytes should be.
    const auto inCloseTag = validText.rfind ("</PARAMETERS>") + 5;
    const auto missingContinuation = validText.substr (0, inCloseTag) + "\xea" + validText.substr (inCloseTag);
    cases.push_back ({ "UTF-8 lead byte without its continuation bytes", makeBlock (missingContinuation) });
    cases.push_back ({ "valid block passed with a negative size", validBlock, -1 });

    // JUCE's parser recurses per nesting level; this many levels would overflow the stack.
    std::string nested;
    constexpr int levels = 200000;
    // Each level takes 7 characters, 3 to open and 4 to close.
    nested.reserve (levels * 7);
    for (int i = 0; i < levels; ++i)
        nested += "<x>";
    for (int i = 0; i < levels; ++i)
        nested += "</x>";
    auto deeplyNested = validText;
    deeplyNested.insert (deeplyNested.rfind ("</PARAMETERS>"), nested);
    cases.push_back ({ "elements nested deeper than the parser's stack allows", makeBlock (deeplyNested) });

    // An entity declared as markup is parsed where it is used, out of sight of the text around it.
    auto deepEntity = validText.substr (validText.find ("<PARAMETERS"));
    deepEntity.insert (deepEntity.rfind ("</PARAMETERS>"), "&deep;");
    cases.push_back ({ "a document type declaration with markup entities",
                       makeBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY deep \"" + nested + "\">]>" + deepEntity) });

    // JUCE's reader skips a processing instruction as white space, then rolls back to
    // it when text follows and loops for ever. Our blocks never hold one in the root.
    cases.push_back ({ "a processing instruction followed by text", makeBlock ("<PARAMETERS><?a?>b</PARAMETERS>") });
    auto instructionInChild = validText;
    // Replaces the "/>" that ends the first child by an open tag's end, the content and a close
    // tag, so the document stays well formed and only the instruction inside is unusual.
    instructionInChild.replace (instructionInChild.find ("/>", instructionInChild.find ("<PARAM ")), 2, "><!-- c --><?p?> text</PARAM>");
    cases.push_back ({ "a processing instruction after a comment inside a child", makeBlock (instructionInChild) });

    // The reader takes an unknown entity's name as text and, if it begins with '<',
    // parses it as elements, here with a processing instruction inside.
    auto entityMarkup = validText;
    entityMarkup.insert (entityMarkup.rfind ("</PARAMETERS>"), "&<a><?p?>b</a>;");
    cases.push_back ({ "an entity name holding markup", makeBlock (entityMarkup) });

    // The reader leaves a tag at an unquoted value and reads the rest as content, where
    // a quote means nothing: the nesting inside the "quoted" part is real to it.
    std::string openOnly;
    // These elements are never closed: to a quote-aware reading they are just text in an attribute
    // value.
    for (int i = 0; i < levels; ++i)
        openOnly += "<x>";
    auto unquotedValue = validText;
    unquotedValue.insert (unquotedValue.rfind ("</PARAMETERS>"), "<v a=b \"" + openOnly + "\"/>");
    cases.push_back ({ "elements nested deeply after an unquoted attribute value", makeBlock (unquotedValue) });

    auto pastUnicode = validText;
    // 0x110000 is one more than 0x10ffff, the highest Unicode code point.
    pastUnicode.insert (pastUnicode.rfind ("</PARAMETERS>"), "<note text=\"&#x110000;\"/>");
    cases.push_back ({ "a reference to a character beyond Unicode", makeBlock (pastUnicode) });

    // Every new attribute name costs the reader more than the last; a bound on the size
    // keeps the load short.
    auto oversized = validText;
    // The dashes alone reach the bound, so the text around them takes the whole over it. They sit
    // in a comment, which leaves the content itself valid.
    oversized.insert (oversized.rfind ("</PARAMETERS>"), "<!--" + std::string (Mossglen::StateText::maximumBytes, '-') + "-->");
    cases.push_back ({ "text longer than the bound", makeBlock (oversized) });

    // The 13 characters removed are the close tag, which is put back after the three bytes. Those
    // encode U+D800, a surrogate, which UTF-8 does not allow.
    cases.push_back ({ "a UTF-8 surrogate", makeBlock (validText.substr (0, validText.size() - 13) + "\xed\xa0\x80</PARAMETERS>") });

    // The cases run on one processor and are each compared with the state from SetUp, so damage
    // done by one block would show in the following cases too.
    for (const auto& c : cases)
    {
        const auto size = c.sizeOverride != 0 ? c.sizeOverride : (int) c.block.size();
        loadWithinTimeLimit (processor, c.block.data(), size, c.name);
        EXPECT_EQ (snapshotOf (processor), before) << c.name;
    }

    load (processor, validBlock);
    EXPECT_NE (snapshotOf (processor), before) << "the block the bad ones derive from must itself be accepted";
    EXPECT_EQ (processor.uiLanguage, 2);
}

TEST_F (StateLoading, RootTagIsMatchedIgnoringCaseAndLengthIsCutToTheBytesPresent)
{
    // Takes the text from the root's attributes onwards, so the same content can be put behind a
    // differently written tag name.
    const auto body = validText.substr (validText.find (" uiLanguage"));
    const auto bodyWithoutClose = body.substr (0, body.rfind ("</PARAMETERS>"));

    const std::pair<std::string, Bytes> accepted[] {
        { "lower-case root", makeBlock (declaration + "<parameters" + bodyWithoutClose + "</parameters>") },
        { "mixed-case root", makeBlock (declaration + "<Parameters" + bodyWithoutClose + "</Parameters>") },
        { "length beyond the data", makeBlock (validText, (int64_t) validText.size() + 1000) },
    };

    MossglenAudioProcessor defaults;
    // The valid block was saved by a processor with untouched parameters, so a load that worked
    // brings back the defaults.
    const auto expected = snapshotOf (defaults).values;

    for (const auto& [name, block] : accepted)
    {
        // Undoes the previous round; otherwise the second block could pass on values the first one
        // had loaded.
        setAllAwayFromDefault (processor);
        processor.uiLanguage = 1;
        load (processor, block);

        EXPECT_EQ (processor.uiLanguage, 2) << name;

        for (const auto& [id, value] : snapshotOf (processor).values)
            EXPECT_FLOAT_EQ (value, expected.at (id)) << name << ": " << id;
    }
}

TEST_F (StateLoading, StateWithoutLanguageLoadsParametersAndKeepsTheLanguage)
{
    load (processor, makeBlock (declaration + R"(<PARAMETERS><PARAM id="cutoff" value="440.0"/></PARAMETERS>)"));

    EXPECT_EQ (processor.uiLanguage, 1);
    EXPECT_FLOAT_EQ (valueOf (processor, ids::cutoff), 440.0f);
}

TEST_F (StateLoading, RootWithoutKnownChildrenChangesNoParameter)
{
    // The language is applied even though none of the children names a parameter, so the two parts
    // of a state load independently of each other.
    load (processor, makeBlock (declaration + R"(<PARAMETERS uiLanguage="zh-Hans"><PARAM id="unknown" value="1"/></PARAMETERS>)"));

    EXPECT_EQ (processor.uiLanguage, 2);
    EXPECT_EQ (snapshotOf (processor).values, before.values);
}

TEST_F (StateLoading, ChildrenBindByIdOnlyAndUnknownContentIsKeptForTheNextSave)
{
    load (processor, makeBlock (declaration + R"(<PARAMETERS uiLanguage="fr" vendorNote="kept">)"
                                R"(<PARAM id="glide" value="0.25"/>)"
                                R"(<PARAM id="cutoff"/>)"
                                R"(<PARAM id="notAParameter" value="3"/>)"
                                R"(<EXTRA colour="green"/>)"
                                R"(</PARAMETERS>)"));

    EXPECT_FLOAT_EQ (valueOf (processor, ids::glide), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (processor, ids::cutoff), defaultOf (processor, ids::cutoff)) << "a child without value means the default";

    for (const auto& [id, value] : before.values)
    {
        if (id != ids::glide && id != ids::cutoff)
        {
            EXPECT_FLOAT_EQ (valueOf (processor, id.toRawUTF8()), value) << id << " has no child and keeps its value";
        }
    }

    // Saving again shows whether attributes and children the processor does not know travelled
    // through the load.
    const auto block = save (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("vendorNote"), "kept");
    ASSERT_NE (xml->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("colour"), "green");
    EXPECT_NE (xml->getChildByAttribute ("id", "notAParameter"), nullptr);

    // The loaded children come first, in their loaded order, then one for each parameter they lacked.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "glide");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), "cutoff");
    // Four children were loaded. Two of them name parameters, glide and cutoff, so 31 - 2 = 29 are
    // added.
    EXPECT_EQ (xml->getNumChildElements(), 4 + 29);
}

TEST_F (StateLoading, WideShallowContentLoadsAndSavesBackLoadably)
{
    // Thousands of elements, markup-like text in comments, CDATA and quoted values:
    // none of it nests deeply, so the block is taken in, and what it saves loads again.
    std::string extra = R"(<!-- <a><a><a> --><![CDATA[<a><a>]]><note text="<a><a>"/>)";
    // The elements are siblings, so they add size and count but only one level of nesting.
    for (int i = 0; i < 3000; ++i)
        extra += "<extra n=\"" + std::to_string (i) + "\"/>";

    auto text = validText;
    text.insert (text.rfind ("</PARAMETERS>"), extra);
    load (processor, makeBlock (text));
    EXPECT_EQ (processor.uiLanguage, 2);
    EXPECT_FLOAT_EQ (valueOf (processor, ids::cutoff), defaultOf (processor, ids::cutoff));

    // The value is saved at 500 and then moved to 900, so finding 500 at the end proves that the
    // second load took effect.
    setValue (processor, ids::cutoff, 500.0f);
    const auto resaved = save (processor);
    setValue (processor, ids::cutoff, 900.0f);
    load (processor, resaved);
    EXPECT_FLOAT_EQ (valueOf (processor, ids::cutoff), 500.0f);
}

TEST_F (StateLoading, NotANumberLeavesThatParameterAsItWas)
{
    // Compared exactly afterwards, since the value must be left alone and not merely restored to
    // something close.
    const auto cutoffBefore = valueOf (processor, ids::cutoff);
    load (processor, makeBlock (declaration + R"(<PARAMETERS><PARAM id="cutoff" value="nan"/><PARAM id="resonance" value="0.25"/></PARAMETERS>)"));

    EXPECT_EQ (valueOf (processor, ids::cutoff), cutoffBefore);
    EXPECT_FLOAT_EQ (valueOf (processor, ids::resonance), 0.25f);
}

TEST_F (StateLoading, NestingUpToTheLimitLoadsAndOneLevelMoreIsRefused)
{
    const auto nestedBlock = [] (int openElements)
    {
        std::string inner;
        // The root counts as the first open element, so the loops start at 1: a request for 3
        // gives two nested elements inside the root.
        for (int i = 1; i < openElements; ++i)
            inner += "<x>";
        for (int i = 1; i < openElements; ++i)
            inner += "</x>";
        return makeBlock (declaration + "<PARAMETERS uiLanguage=\"zh-Hans\">" + inner + "</PARAMETERS>");
    };

    // The refused block goes first, while the language is still 1. In the other order the accepted
    // block would already have set it to 2, and a refusal could not be told from a load.
    load (processor, nestedBlock (Mossglen::StateText::maximumNesting + 1));
    EXPECT_EQ (processor.uiLanguage, 1) << "one level too deep";

    load (processor, nestedBlock (Mossglen::StateText::maximumNesting));
    EXPECT_EQ (processor.uiLanguage, 2) << "at the limit";
}

// The parameter tree binds each child whose "id" names a parameter, under any tag, in
// turn; whatever child it binds, a NaN must not reach the parameter.
TEST_F (StateLoading, NotANumberInAnyChildTheTreeBindsLeavesThatParameterAsItWas)
{
    // A valid 300 before the NaN does not count either: the parameter must keep the value from
    // before the load. The last case needs its own raw string delimiter, because its text contains
    // the bracket and quote that would end a plain one.
    const std::pair<const char*, std::string> cases[] {
        { "second child with the id", R"(<PARAM id="cutoff" value="300"/><PARAM id="cutoff" value="nan"/>)" },
        { "another tag", R"(<ANYTHING id="cutoff" value="nan"/>)" },
        { "another tag after a valid child", R"(<PARAM id="cutoff" value="300"/><X id="cutoff" value="NaN"/>)" },
        { "signed, capitals", R"(<PARAM id="cutoff" value="-NAN"/>)" },
        { "leading space and a payload", R"x(<PARAM id="cutoff" value="  +nan(7)"/>)x" },
    };

    for (const auto& [name, children] : cases)
    {
        // Moves cutoff and resonance off whatever the previous case left, so each case starts from
        // the same values.
        setAllAwayFromDefault (processor);
        const auto cutoffBefore = valueOf (processor, ids::cutoff);
        load (processor, makeBlock (declaration + R"(<PARAMETERS uiLanguage="zh-Hans"><PARAM id="resonance" value="0.25"/>)" + children
                                    + "</PARAMETERS>"));

        EXPECT_EQ (valueOf (processor, ids::cutoff), cutoffBefore) << name;
        EXPECT_FLOAT_EQ (valueOf (processor, ids::resonance), 0.25f) << name << ": the rest of the block still loads";
        EXPECT_EQ (processor.uiLanguage, 2) << name;

        // Looks at every parameter and not only cutoff, so a NaN that ended up elsewhere is caught
        // as well.
        for (const auto& [id, value] : snapshotOf (processor).values)
            EXPECT_FALSE (std::isnan (value)) << name << ": " << id;
    }
}

TEST_F (StateLoading, LanguageChosenAfterALoadIsWhatTheNextSaveRecords)
{
    load (processor, validBlock);
    ASSERT_EQ (processor.uiLanguage, 2);

    // Changes the language after the load, while the loaded state still carries the code for 2.
    // The save has to take the current index and not the attribute it was loaded with.
    processor.uiLanguage = 1;
    const auto block = save (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.data(), (int) block.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiLanguage"), "fr");
}

namespace
{
int countActiveVoices (MossglenAudioProcessor& processor)
{
    auto& synth = processor.getSynth();
    int count = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SubVoice*> (synth.getVoice (i)); voice != nullptr && voice->isActive())
            ++count;

    return count;
}

bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (ch, i)) > 0.0f)
                return false;

    return true;
}

// The MIDI buffer is taken by value because processBlock needs one it may modify, and the caller's
// notes stay as they were.
juce::AudioBuffer<float> renderBlock (MossglenAudioProcessor& processor, juce::MidiBuffer midi = {})
{
    // The length matches the 256 samples passed to prepareToPlay in the test below.
    juce::AudioBuffer<float> buffer (2, 256);
    processor.processBlock (buffer, midi);
    return buffer;
}

Bytes stateWithVoiceMode (int mode)
{
    // The source is a fresh processor, so the voice mode is the only parameter set explicitly in
    // the saved state.
    MossglenAudioProcessor source;
    setValue (source, ids::voiceMode, (float) mode);
    return save (source);
}
} // namespace

TEST (StateAndVoices, LoadedVoiceModeChangeStopsVoicesAtTheNextBlockNotDuringTheLoad)
{
    // Mode 0 is the control case: the chord already sounds polyphonically, so loading that mode
    // changes nothing and the voices must live on.
    for (const auto& [loadedMode, expectStop] : { std::pair { 1, true }, std::pair { 2, true }, std::pair { 0, false } })
    {
        MossglenAudioProcessor processor;
        processor.prepareToPlay (44100.0, 256);

        juce::MidiBuffer notes;
        for (const auto note : { 60, 64, 67 })
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        // The chord is held from here on, with no note-off, so voices that stop later were stopped
        // by the mode change.
        EXPECT_FALSE (isSilent (renderBlock (processor, notes)));
        ASSERT_EQ (countActiveVoices (processor), 3);

        load (processor, stateWithVoiceMode (loadedMode));
        EXPECT_EQ (countActiveVoices (processor), 3) << "mode " << loadedMode << ": the load itself stops nothing";

        // The new mode is acted on in this block, and the block must already be silent from its
        // first sample, with no fade.
        const auto next = renderBlock (processor);

        if (expectStop)
        {
            EXPECT_EQ (countActiveVoices (processor), 0) << "mode " << loadedMode;
            EXPECT_TRUE (isSilent (next)) << "mode " << loadedMode;
        }
        else
        {
            EXPECT_EQ (countActiveVoices (processor), 3);
            EXPECT_FALSE (isSilent (next));
        }
    }
}
