#pragma once

#include <juce_core/juce_core.h>

// A Linux desktop scaled as a HiDPI screen is, for as long as the object lives: in the X session the
// test runs in, or in the environment that the browser's helper process inherits from the test.
class ScaledDesktop
{
public:
    struct Kind
    {
        const char* name;
        // XSETTINGS that xsettingsd publishes, one "Name value" a line; none when empty.
        const char* settings;
        // The X resource Xft.dpi, which GNOME sets beside them; none when 0.
        int xftDpi;
        // Variables set in the environment, "NAME=value" separated by blanks.
        const char* environment;
    };

    // GNOME on a 4K screen at 200%, as it publishes it.
    static constexpr Kind gnome{ "GNOME's settings at 200%", "Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n", 192, "" };
    // The same without the unscaled font resolution, which GTK then takes from Xft/DPI.
    static constexpr Kind gnomeWithoutUnscaledDpi{ "GNOME's settings at 200% without Gdk/UnscaledDPI",
                                                   "Gdk/WindowScalingFactor 2\nXft/DPI 196608\n", 192, "" };
    static constexpr Kind gdkScale{ "GDK_SCALE=2", "", 0, "GDK_SCALE=2" };
    static constexpr Kind gdkDpiScale{ "GDK_DPI_SCALE=2", "", 0, "GDK_DPI_SCALE=2" };

    static constexpr Kind every[]{ gnome, gnomeWithoutUnscaledDpi, gdkScale, gdkDpiScale };

    // Waits until the X server publishes the settings; fails the calling test if it never does.
    explicit ScaledDesktop (const Kind&);
    ~ScaledDesktop();

private:
    juce::TemporaryFile settingsFile{ ".conf" };
    juce::ChildProcess settingsDaemon;
    juce::StringArray environmentNames;
    bool resourceSet = false;

    JUCE_DECLARE_NON_COPYABLE (ScaledDesktop)
};
