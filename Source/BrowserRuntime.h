#pragma once

#include "HelperWatch.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

// Whether the browser view can really start on this machine, beyond what
// WebBrowserComponent::areOptionsSupported knows.
namespace BrowserRuntime
{
// On Linux the view's helper process needs the X display named by DISPLAY, and it loads WebKitGTK and its
// companions by their unversioned names, which only the development packages install.
// Without either, the view would stay blank, or its helper would die and take the host
// down with a broken pipe, so the editor asks here first. Elsewhere this is true.
bool canStart();

// The browser view's storage folder, below the user's XDG data and cache folders.
constexpr const char* storageFolderName = "Brenwick/Mossglen";

// The page is laid out at the editor's own size in its units, whatever the desktop's scale: the
// editor sets this X property (CARDINAL, thousandths) on the page's window to the number of screen
// pixels that one of its units takes there, and the page's browser follows it.
constexpr const char* pageScaleProperty = "_MOSSGLEN_PAGE_SCALE";
constexpr double pageScaleUnit = 1000.0;

// Makes the runtime look missing (or real again), so that tests can take the
// notice-page path on a machine that has the runtime.
void simulateMissingRuntime (bool shouldLookMissing);

// Makes the library of this name fail to load (an empty name: none), so that tests can see
// the library check alone turn the editor to its notice page. The libraries stay loaded once
// found, so only a search that has not yet succeeded in this process sees it.
void simulateUnloadableLibrary (const juce::String& libraryName);

// A closed window's browser view with the relays its page still talks to and the watch over its
// helper. The view tells the relays, its lifetime listeners, that it is going, and it may still
// write to its helper as it goes, so it is always deleted before them, whatever order the
// members are declared in. It can be moved into place but never assigned over, because a
// move-assignment would replace the members one by one, relays first.
class RetiredView
{
public:
    RetiredView (std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays,
                 std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelays,
                 std::unique_ptr<juce::WebBrowserComponent> view,
                 std::unique_ptr<HelperWatch> helperWatch);

    RetiredView (RetiredView&&) = default;
    RetiredView& operator= (RetiredView&&) = delete;
    ~RetiredView();

    juce::WebBrowserComponent* getView() const noexcept { return view.get(); }

private:
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelays;
    std::unique_ptr<juce::WebBrowserComponent> view;
    std::unique_ptr<HelperWatch> helperWatch;
};

// Deletes a closed window's view a little later, from the message loop, instead of at once.
// On Linux the view's embedded X window queues callbacks that point at itself whenever the
// page's window is configured, which happens while the page loads; deleting the view with
// such a callback still queued makes that callback run on freed memory and crash the host.
// The view leaves its window first, so that it configures nothing more, and it is deleted
// in a message queued behind the callbacks already waiting. Views still waiting when the
// plug-in's GUI shuts down are deleted then.
void retire (RetiredView);

// How long a closed window's view is kept before it is deleted.
constexpr int retiredViewLifetimeMs = 500;

// Keeps closed windows' views (or lets them go again), so that tests can look at a closed
// window's page for as long as they need. Views let go are deleted once their time is up.
void keepRetiredViews (bool shouldKeep);
} // namespace BrowserRuntime
