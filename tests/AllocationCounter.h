#pragma once

// Counts heap allocations (malloc, calloc, realloc, and so operator new and
// JUCE's HeapBlock) made by the calling thread while a counter is alive, so
// tests can check that audio code allocates nothing once prepared.

/** Counts the calling thread's heap allocations from construction to destruction. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations so far. */
    long getCount() const;

private:
    bool wasCounting;
    long startCount;
};
