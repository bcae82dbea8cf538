#include "tests/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

// Counts on the calling thread only, through a thread-local pointer to the
// active scope's counter. free() is never counted: giving memory back is never
// the problem on an audio thread, getting it is.

#if defined (__SANITIZE_ADDRESS__)
 #define TESSAVIN_ADDRESS_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define TESSAVIN_ADDRESS_SANITIZER 1
 #endif
#endif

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

#if TESSAVIN_ADDRESS_SANITIZER

// The address sanitizer owns malloc and its relatives. Interposing them here
// would hand it memory it never made (and it would report every free of it),
// so under the sanitizer the interposition steps aside and the sanitizer's own
// allocation hook counts instead: every allocation it makes, operator new and
// the containers' included, passes that hook.

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void onAllocation (const volatile void*, size_t) { noteAllocation(); }
    void onFree (const volatile void*) {}

    // Before any test runs; a block-processing test checks that the count sees allocations.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
}

#else

// The test executable interposes glibc's allocation entry points and forwards
// them to glibc's own implementations. operator new, juce::HeapBlock and every
// container end up here, so one counter sees them all.

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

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

#endif
