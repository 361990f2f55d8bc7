#pragma once

// Counts calls to the global operator new made on the current thread while an
// instance is alive. The replaced operators live in AllocationCounter.cpp, the
// only place in the test executable that may replace them.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int allocations() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    int startCount = 0;
};
