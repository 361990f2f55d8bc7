/*
 * Loads the plug-in's shared library directly, without JUCE's plug-in host, and checks its entry
 * points, the classes its factory serves and whether moduleinfo.json agrees with them. Suite
 * set-up opens the library, enters the module, gets the factory and copies its class list into
 * static members that the tests then read. Set-up stops quietly at the first step that fails,
 * leaving the later members null or empty for the tests' assertions to report. Tear-down goes
 * backwards: factory, module, library.
 */
#include "HostedBundle.h"
#include "Vst3Interfaces.h"

#include <gtest/gtest.h>

#include <optional>

using namespace HostedBundle;
using namespace Steinberg;

// Opens the module the way a VST3 host on Linux does (ModuleEntry, then
// GetPluginFactory) and reads the factory's class list once for the suite.
class BundleModule : public testing::Test
{
protected:
    // One class as the factory reports it, with its ID also kept as words so that it can be
    // compared with the expected constants.
    struct ClassEntry
    {
        ClassWords words;
        PClassInfo2 info;
    };

    static void SetUpTestSuite()
    {
        library = std::make_unique<juce::DynamicLibrary>();

        if (! library->open (moduleBinary().getFullPathName()))
            return;

        using EntryProc = bool (*) (void*);
        using FactoryProc = IPluginFactory* (PLUGIN_API*) ();

        // getFunction gives null for a symbol the library does not export, so the pointers are
        // checked together before any is called.
        moduleEntry = reinterpret_cast<EntryProc> (library->getFunction ("ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (library->getFunction ("ModuleExit"));
        auto* getFactory = reinterpret_cast<FactoryProc> (library->getFunction ("GetPluginFactory"));

        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
            return;

        // The module has to be entered before its factory is requested; on Linux it receives the
        // library's handle. The result records whether ModuleExit is owed at the end.
        enteredModule = moduleEntry (library->getNativeHandle());
        // The factory comes with a reference that belongs to this suite; TearDownTestSuite
        // releases it.
        factory = getFactory();

        if (factory == nullptr)
            return;

        factory->getFactoryInfo (&factoryInfo);

        // getClassInfo2, which supplies the vendor, version and subcategories, needs this newer
        // interface. Without it the class list stays empty. The queried reference is dropped at
        // the end of the if.
        if (FUnknownPtr<IPluginFactory2> factory2 (factory); factory2 != nullptr)
        {
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                // Starts zeroed, so no text from an earlier class can remain in the fixed-size
                // fields.
                ClassEntry entry {};

                if (factory2->getClassInfo2 (i, &entry.info) == kResultOk)
                {
                    entry.words = wordsOf (entry.info.cid);
                    classes.push_back (entry);
                }
            }
        }
    }

    static void TearDownTestSuite()
    {
        // Must come before ModuleExit and the unloading, since release() runs code inside the
        // library.
        if (factory != nullptr)
            factory->release();

        // Balances a successful ModuleEntry; a module that was not entered must not be exited.
        if (enteredModule)
            moduleExit();

        factory = nullptr;
        classes.clear();
        // Unloads last: from here on, moduleEntry and moduleExit point into code that is no longer
        // mapped.
        library.reset();
    }

    // Returns a copy of the first class in the category, or nothing if there is none. Comparing as
    // juce::String compares the text rather than the addresses of the character arrays.
    static std::optional<ClassEntry> classInCategory (const char* category)
    {
        for (const auto& entry : classes)
            if (juce::String (entry.info.category) == category)
                return entry;

        return std::nullopt;
    }

    static inline std::unique_ptr<juce::DynamicLibrary> library;
    static inline bool (*moduleEntry) (void*) = nullptr;
    static inline bool (*moduleExit)() = nullptr;
    static inline bool enteredModule = false;
    static inline IPluginFactory* factory = nullptr;
    static inline PFactoryInfo factoryInfo {};
    static inline std::vector<ClassEntry> classes;
};

TEST_F (BundleModule, ExportsTheEntryPointsAndAFactory)
{
    ASSERT_TRUE (moduleBinary().existsAsFile()) << "no module binary in " << bundle().getFullPathName();
    // The handle is null if the library failed to open, which separates that case from a missing
    // export below.
    ASSERT_TRUE (library->getNativeHandle() != nullptr);
    EXPECT_NE (moduleEntry, nullptr);
    EXPECT_NE (moduleExit, nullptr);
    EXPECT_TRUE (enteredModule);
    ASSERT_NE (factory, nullptr);

    EXPECT_STREQ (factoryInfo.vendor, "Brenwick Audio");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    // Compares the whole flag word, so an additional flag fails too.
    EXPECT_EQ (factoryInfo.flags, PFactoryInfo::kUnicode);
}

TEST_F (BundleModule, ServesTheComponentAndTheControllerUnderTheirClassIds)
{
    struct Expected
    {
        const char* category;
        ClassWords words;
    };

    // The component and its controller are separate classes with their own IDs, but they share the
    // name, vendor, version and subcategories checked below.
    for (const auto& expected : { Expected { kVstAudioEffectClass, componentClassWords },
                                  Expected { kVstComponentControllerClass, controllerClassWords } })
    {
        SCOPED_TRACE (expected.category);
        const auto entry = classInCategory (expected.category);
        ASSERT_TRUE (entry.has_value());

        EXPECT_EQ (hexOf (entry->words), hexOf (expected.words));
        EXPECT_STREQ (entry->info.name, "Mossglen");
        EXPECT_STREQ (entry->info.vendor, "Brenwick Audio");
        EXPECT_STREQ (entry->info.version, "1.7.4");
        EXPECT_STREQ (entry->info.subCategories, "Instrument|Synth");
        // Checks just the prefix, so moving to another 3.x SDK does not break the test.
        EXPECT_TRUE (juce::String (entry->info.sdkVersion).startsWith ("VST 3.")) << entry->info.sdkVersion;
        EXPECT_EQ (entry->info.classFlags, 2u);
        // Lets a host create as many instances as it wants.
        EXPECT_EQ (entry->info.cardinality, (int32) PClassInfo::kManyInstances);
    }
}

// Hosts read moduleinfo.json instead of loading the module when it is present,
// so it has to describe exactly what the factory serves.
TEST_F (BundleModule, ModuleInfoDescribesTheFactory)
{
    // A missing file loads as an empty string, so the next assertion covers both a missing and an
    // empty file.
    const auto json = bundle().getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
    ASSERT_TRUE (json.isNotEmpty());

    std::ostringstream errors;
    // Parse errors go to the stream and are printed if no result comes back.
    const auto info = ModuleInfoLib::parseJson (json.toStdString(), &errors);
    ASSERT_TRUE (info.has_value()) << errors.str();

    EXPECT_EQ (info->name, "Mossglen");
    EXPECT_EQ (info->version, "1.7.4");
    EXPECT_EQ (info->factoryInfo.vendor, "Brenwick Audio");

    // "Brwk" and "Mgln" in hexadecimal follow the fixed first half.
    EXPECT_EQ (hexOf (componentClassWords), "ABCDEF019182FAEB" + juce::String::toHexString ("Brwk", 4, 0).toUpperCase()
                                                + juce::String::toHexString ("Mgln", 4, 0).toUpperCase());

    // Without this, an empty class list would skip the loop and pass.
    ASSERT_FALSE (classes.empty());

    for (const auto& entry : classes)
    {
        SCOPED_TRACE (entry.info.category);
        const auto cid = hexOf (entry.words).toStdString();
        // Looks classes up by ID, so the order in the JSON does not matter. The IDs are compared
        // as text, so the JSON has to use the same form as hexOf: upper-case digits without
        // separators.
        const auto listed = std::find_if (info->classes.begin(), info->classes.end(),
                                          [&] (const auto& c) { return c.cid == cid; });
        // Fatal, because listed is dereferenced next.
        ASSERT_NE (listed, info->classes.end());

        EXPECT_EQ (listed->category, entry.info.category);
        EXPECT_EQ (listed->name, entry.info.name);
        EXPECT_EQ (listed->version, entry.info.version);

        // The JSON holds a list where the factory has one string: "Instrument" and "Synth" are
        // joined to "Instrument|Synth", so their order counts.
        juce::StringArray subCategories;

        for (const auto& subCategory : listed->subCategories)
            subCategories.add (subCategory);

        EXPECT_EQ (subCategories.joinIntoString ("|"), juce::String (entry.info.subCategories));
    }
}
