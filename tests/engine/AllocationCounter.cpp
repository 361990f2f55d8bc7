#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// The counter sits under the C allocator rather than operator new: JUCE's containers
// (Array, HeapBlock, MidiBuffer) allocate with malloc and realloc, and libstdc++'s
// operator new ends in malloc too, so every heap allocation passes through here.
// The executable's definitions take precedence over the C library's; the originals
// are reached through glibc's __libc_* entry points.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// Plain thread-locals with constant initialisation, usable from the allocator at
// any point of the program's life, before or after main.
thread_local int activeCounters = 0;
thread_local int allocationCount = 0;

void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocationCount;
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationCount)
{
    ++activeCounters;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --activeCounters;
}

int ScopedAllocationCounter::allocations() const
{
    return allocationCount - startCount;
}

extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();

    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}
}
