#include "BrowserRuntime.h"
#include "EditorHarness.h"

// What the page keeps in the browser's storage must outlive the window and the host
// process, and live in one folder per user. Each host process below is this test program
// run again, in a home of its own made for the test, so nothing of the user's is touched.

namespace
{
constexpr auto stepVariable = "MOSSGLEN_STORAGE_STEP";
constexpr auto helpPressed = "document.getElementById('help-toggle').getAttribute('aria-pressed')";

// One host process's part: "off" switches hover help off, "check" expects it off.
void runStep (const juce::String& step)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    if (step == "off")
    {
        ASSERT_TRUE (harness.waitForScript (juce::String (helpPressed) + " === 'true'")) << "help is not on in a new home";
        ASSERT_TRUE (harness.evaluate ("(document.getElementById('help-toggle').click(), true)").ok);
        ASSERT_TRUE (harness.waitForScript ("localStorage.getItem('mglen.tipsEnabled') === 'false'"));
    }
    else
    {
        EXPECT_TRUE (harness.waitForScript (juce::String (helpPressed) + " === 'false'")) << "the switch set off in the last process is on";
    }
}

// Every folder below root in which the browser keeps what it stores: it keeps a folder of this
// name in each. Other libraries keep caches of their own beside it.
juce::StringArray browserFoldersIn (const juce::File& root, const juce::String& marker)
{
    juce::StringArray found;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, marker, juce::File::findDirectories))
        found.add (entry.getFile().getParentDirectory().getRelativePathFrom (root));

    found.sort (false);
    return found;
}
} // namespace

TEST (StoredSettingsWindow, HoverHelpSwitchSurvivesNewHostProcessesInOneFolder)
{
    if (const auto step = juce::SystemStats::getEnvironmentVariable (stepVariable, {}); step.isNotEmpty())
    {
        runStep (step);
        return;
    }

    const juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto data = home.getChildFile ("data"), cache = home.getChildFile ("cache");

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    for (const auto* step : { "off", "check", "check" })
    {
        SCOPED_TRACE (testing::Message() << "host process with step " << step);
        const auto log = home.getChildFile (juce::String ("host-") + step + ".log");
        juce::StringArray command{ "env",
                                   "HOME=" + home.getFullPathName(),
                                   "XDG_DATA_HOME=" + data.getFullPathName(),
                                   "XDG_CACHE_HOME=" + cache.getFullPathName(),
                                   "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName(),
                                   juce::String (stepVariable) + "=" + step,
                                   self,
                                   "--gtest_filter=StoredSettingsWindow.HoverHelpSwitchSurvivesNewHostProcessesInOneFolder" };

        // The output goes to a file: a browser process that outlived its host would hold a pipe open.
        juce::ChildProcess host;
        ASSERT_TRUE (host.start (juce::StringArray{ "sh", "-c", command.joinIntoString (" ") + " >" + log.getFullPathName() + " 2>&1" }, 0));
        const auto ended = host.waitForProcessToFinish (150000);
        const auto output = log.loadFileAsString();

        ASSERT_TRUE (ended) << "the host process did not end:\n" << output;
        ASSERT_EQ (host.getExitCode(), 0u) << output;
        ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }

    // One data folder and one cache folder, whatever the helper process was called.
    EXPECT_EQ (browserFoldersIn (data, "localstorage").joinIntoString (", "), BrowserRuntime::storageFolderName);
    EXPECT_EQ (browserFoldersIn (cache, "WebKitCache").joinIntoString (", "), BrowserRuntime::storageFolderName);
}
