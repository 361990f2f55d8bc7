#pragma once

#include "XWindows.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct _XDisplay;

// Every request to move the X input focus (SetInputFocus), from any client, in the order the X server
// takes them in, through the server's RECORD extension: which client sent it and which window it
// names. Where the keys are says what happened, this says who did it: a test can tell the plug-in's
// doing from that of the host's own toolkit or of the window manager.
class FocusRequests
{
public:
    struct Request
    {
        unsigned long client;
        XWindows::Window window;
        unsigned long time; // 0 for the server's current time
    };

    FocusRequests();
    ~FocusRequests();

    bool isRecording() const { return recording; }

    // The requests taken in so far, oldest first.
    std::vector<Request> taken() const;

    // The client that made a window, as a request names it.
    unsigned long clientOf (XWindows::Window window) const { return window & baseMask; }

private:
    // The X server's callback, with Xlib's types, which the tests' headers keep out of their way.
    friend struct RecordedRequest;

    _XDisplay* control = nullptr;
    _XDisplay* data = nullptr;
    unsigned long context = 0;
    unsigned long baseMask = 0;
    std::atomic<bool> recording{ false };
    mutable std::mutex lock;
    std::vector<Request> requests;
    std::thread thread;
};
