#pragma once

// Counts heap allocations (malloc, calloc, realloc, the aligned forms, and so every
// operator new) made on the current thread while an instance is alive. The
// replaced allocator lives in AllocationCounter.cpp, the only place in the test
// executable that may replace it.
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
