#pragma once

// Counts heap allocations made on the calling thread, so a test can check that
// the audio thread allocates nothing in its steady state.

/** Counts every malloc, calloc, realloc and aligned allocation on this thread while alive; scopes do not nest. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    int getCount() const noexcept { return count; }

private:
    int count = 0;
};
