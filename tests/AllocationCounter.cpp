#include "tests/AllocationCounter.h"

#include <cstddef>

// The test executable interposes the C allocator: every library in the process
// (libstdc++'s operator new, JUCE, GoogleTest) then allocates through these, and
// they count while the calling thread has a counter alive. Pass-through otherwise.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

namespace
{
    // Static TLS in the executable: reading it never allocates.
    thread_local bool counting = false;
    thread_local long allocations = 0;
}

extern "C"
{
    __attribute__ ((visibility ("default"))) void* malloc (std::size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_malloc (size);
    }

    __attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_calloc (count, size);
    }

    __attribute__ ((visibility ("default"))) void* realloc (void* pointer, std::size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_realloc (pointer, size);
    }
}

ScopedAllocationCounter::ScopedAllocationCounter()
    : wasCounting (counting), startCount (allocations)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

long ScopedAllocationCounter::getCount() const
{
    return allocations - startCount;
}
