#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The window tests run as a JUCE application, as a standalone app that shows a
// WebBrowserComponent does: JUCE starts the browser's helper process by running this
// same executable, and the application's main hands that run to the helper.
class WindowTestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Mossglen Window Tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // The tests pump the message loop themselves, so they run here, before the loop starts,
    // rather than from inside a message callback.
    void initialise (const juce::String&) override
    {
        std::vector<std::string> arguments{ getApplicationName().toStdString() };

        for (const auto& argument : getCommandLineParameterArray())
            arguments.push_back (argument.toStdString());

        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        auto argc = (int) argv.size();
        testing::InitGoogleTest (&argc, argv.data());

        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
    void systemRequestedQuit() override { quit(); }
};

START_JUCE_APPLICATION (WindowTestApplication)
