#pragma once

#include <sched.h>

#include <atomic>
#include <thread>

// A loop that spins on one core, with this thread (and so every process it starts from now on,
// such as the browser's helper) moved to that core beside it: a host on a busy machine.
class BusyCore
{
public:
    BusyCore();
    ~BusyCore();

private:
    std::atomic<bool> spinning{ true };
    std::thread loop;
    cpu_set_t ownCores{};
};
