/*
 * Confines the calling thread and a spinning one to a single core until destruction, which must
 * happen on the same thread.
 */
#include "BusyCore.h"

BusyCore::BusyCore()
{
    sched_getaffinity (0, sizeof (ownCores), &ownCores);

    int core = 0;

    // The highest allowed core wins: 5 out of 0, 2 and 5.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET ((size_t) c, &ownCores))
            core = c;

    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET ((size_t) core, &one);
    sched_setaffinity (0, sizeof (one), &one);

    loop = std::thread (
        [this, one]
        {
            sched_setaffinity (0, sizeof (one), &one);

            while (spinning.load (std::memory_order_relaxed))
            {
            }
        });
}

BusyCore::~BusyCore()
{
    // Must precede the join, which would otherwise never return.
    spinning = false;
    loop.join();
    sched_setaffinity (0, sizeof (ownCores), &ownCores);
}
