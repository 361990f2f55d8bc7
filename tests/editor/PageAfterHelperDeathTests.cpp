#include "EditorHarness.h"

#include <csignal>
#include <fstream>
#include <string>

#include <unistd.h>

// The page lives in the browser's helper process. When that process dies, the editor stays,
// empty, until the host hides it and shows it again, as a host that keeps its editors does on
// closing and reopening the window; then a new page starts with the values of that moment.

namespace
{
// The browser's helper processes among this process's children: this same program, started
// with JUCE's helper argument.
std::vector<pid_t> browserHelpers()
{
    std::vector<pid_t> helpers;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (pid <= 0 || fields.size() < 2 || fields[0] == "Z" || (pid_t) fields[1].getIntValue() != getpid())
            continue;

        std::ifstream commandLine (entry.getFile().getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);

        for (std::string argument; std::getline (commandLine, argument, '\0');)
            if (argument == "--juce-gtkwebkitfork-child")
                helpers.push_back (pid);
    }

    return helpers;
}
} // namespace

TEST (PageAfterHelperDeath, TheWindowShownAgainStartsANewPageWithTheValuesOfNow)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto helpers = browserHelpers();
    ASSERT_EQ (helpers.size(), 1u);
    ASSERT_EQ (kill (helpers.front(), SIGKILL), 0);
    ASSERT_TRUE (EditorHarness::pumpUntil ([&] { return harness.view() == nullptr; }, EditorHarness::patienceMs))
        << "the editor kept the dead page's view";

    // Shown all along, the window stays empty: no new helper starts behind the user's back.
    harness.setParameter ("cutoff", 440.0f);
    EditorHarness::pumpFor (1000);
    EXPECT_EQ (harness.view(), nullptr);

    harness.window().setVisible (false);
    EditorHarness::pumpFor (300);
    harness.window().setVisible (true);

    ASSERT_TRUE (EditorHarness::pumpUntil ([&] { return harness.view() != nullptr; }, EditorHarness::patienceMs))
        << "no new page when the window was shown again";
    ASSERT_TRUE (harness.waitForPage());
    EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '440 Hz'"))
        << "the new page does not show the value set while the page was gone";
}
