#include "BrowserRuntime.h"
#include "EditorHarness.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Each guard of BrowserRuntime::canStart alone, on a machine where everything else the
// browser view needs is there: this X session's display and WebKitGTK's libraries.
namespace
{
// Which page an editor built now chooses, once the message loop has run: true for the notice
// page with its link.
bool editorShowsNoticePage()
{
    MossglenAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> built (processor.createEditor());
    const auto* editor = dynamic_cast<MossglenAudioProcessorEditor*> (built.get());
    EXPECT_NE (editor, nullptr);

    if (editor == nullptr)
        return false;

    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return editor->getBrowserView() != nullptr || editor->getDownloadLink() != nullptr; }, 30000));
    return editor->getBrowserView() == nullptr && editor->getDownloadLink() != nullptr;
}

// JUCE connects to the display once, on first use; without DISPLAY it would pick ":0.0",
// which is not this session's server, so the connection is made while DISPLAY still names it.
bool displayConnected()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() &&
           ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace

// The libraries stay loaded once found, so the failing one must be named before anything in
// this process has looked for them: each window test runs in a process of its own, and this
// test comes first in the window tests' own order too.
TEST (BrowserRuntimeGuards, WithALibraryThatCannotLoadTheEditorShowsTheNoticePage)
{
    ASSERT_TRUE (displayConnected());

    BrowserRuntime::simulateUnloadableLibrary ("libgtk-3.so");
    EXPECT_FALSE (BrowserRuntime::canStart());
    EXPECT_TRUE (editorShowsNoticePage());
    BrowserRuntime::simulateUnloadableLibrary ({});

    // A failed search is made again, and now finds them.
    EXPECT_TRUE (BrowserRuntime::canStart()) << "the libraries are missing on this machine";
}

TEST (BrowserRuntimeGuards, WithoutDisplayNameTheEditorShowsTheNoticePage)
{
    ASSERT_TRUE (displayConnected());
    ASSERT_TRUE (BrowserRuntime::canStart()) << "the libraries are missing on this machine";

    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    unsetenv ("DISPLAY");
    EXPECT_FALSE (BrowserRuntime::canStart());
    EXPECT_TRUE (editorShowsNoticePage());
    setenv ("DISPLAY", display.toRawUTF8(), 1);

    EXPECT_TRUE (BrowserRuntime::canStart());
}

TEST (BrowserRuntimeGuards, SimulatedMissingRuntimeShowsTheNoticePage)
{
    ASSERT_TRUE (displayConnected());
    ASSERT_TRUE (BrowserRuntime::canStart()) << "the libraries are missing on this machine";

    BrowserRuntime::simulateMissingRuntime (true);
    EXPECT_FALSE (BrowserRuntime::canStart());
    EXPECT_TRUE (editorShowsNoticePage());
    BrowserRuntime::simulateMissingRuntime (false);

    EXPECT_TRUE (BrowserRuntime::canStart());
}
