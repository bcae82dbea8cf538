#include "tests/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

// The test executable interposes glibc's allocation entry points and forwards
// them to glibc's own implementations. operator new, juce::HeapBlock and every
// container end up here, so one counter sees them all. free() is left alone:
// giving memory back is never the problem on an audio thread, getting it is.

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    thread_local int* activeCounter = nullptr;

    inline void noteAllocation() noexcept
    {
        if (activeCounter != nullptr)
            ++*activeCounter;
    }
}

AllocationScope::AllocationScope()  { activeCounter = &count; }
AllocationScope::~AllocationScope() { activeCounter = nullptr; }

extern "C"
{
    __attribute__ ((visibility ("default"))) void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    __attribute__ ((visibility ("default"))) void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    __attribute__ ((visibility ("default"))) void* realloc (void* pointer, size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    __attribute__ ((visibility ("default"))) void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) void* memalign (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        void* pointer = __libc_memalign (alignment, size);
        if (pointer == nullptr)
            return 12; // ENOMEM

        *result = pointer;
        return 0;
    }
}
