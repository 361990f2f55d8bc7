/*
 * Records every client's SetInputFocus requests over two X connections: control sets the recording
 * up and ends it, data carries it. The constructor starts a thread that blocks in
 * XRecordEnableContext; the callback appends to the list there under the lock, and taken() copies
 * the list out. A setup that fails before the thread starts leaves recording false and the list
 * empty.
 */
#include "FocusRequests.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

struct RecordedRequest
{
    static void intercepted (XPointer self, XRecordInterceptData* intercept)
    {
        auto& owner = *reinterpret_cast<FocusRequests*> (self);

        if (intercept->category == XRecordStartOfData)
            owner.recording = true;

        // The length counts four-byte units: the 12-byte request needs a data_len of at least 3
        // before its fields may be read.
        if (intercept->category == XRecordFromClient && intercept->data_len * 4 >= sz_xSetInputFocusReq)
        {
            const auto* request = reinterpret_cast<const xSetInputFocusReq*> (intercept->data);
            const std::scoped_lock guard (owner.lock);
            owner.requests.push_back ({ intercept->id_base, request->focus, request->time });
        }

        XRecordFreeData (intercept);
    }
};

FocusRequests::FocusRequests() : control (XOpenDisplay (nullptr)), data (XOpenDisplay (nullptr))
{
    int major = 0, minor = 0;

    if (control == nullptr || data == nullptr || XRecordQueryVersion (control, &major, &minor) == 0)
        return;

    baseMask = XRecordIdBaseMask (control);
    auto* range = XRecordAllocRange();

    if (range == nullptr)
        return;

    range->core_requests.first = range->core_requests.last = X_SetInputFocus;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext (control, 0, &clients, 1, &range, 1);
    XFree (range);
    XSync (control, False);

    if (context == 0)
        return;

    // Recording blocks its connection until it is disabled from the other one.
    thread = std::thread ([this] { XRecordEnableContext (data, context, RecordedRequest::intercepted, reinterpret_cast<XPointer> (this)); });

    // Waits up to about ten seconds for the start-of-data callback, so that requests made after
    // construction are not missed.
    for (int waited = 0; waited < 10000 && ! recording; waited += 5)
        juce::Thread::sleep (5);
}

FocusRequests::~FocusRequests()
{
    if (context != 0)
    {
        // Makes the thread's blocking call return, so the join can finish; context and data must
        // outlive that thread.
        XRecordDisableContext (control, context);
        XSync (control, False);

        if (thread.joinable())
            thread.join();

        XRecordFreeContext (control, context);
    }

    if (data != nullptr)
        XCloseDisplay (data);

    if (control != nullptr)
        XCloseDisplay (control);
}

std::vector<FocusRequests::Request> FocusRequests::taken() const
{
    const std::scoped_lock guard (lock);
    return requests;
}
