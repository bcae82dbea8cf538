#pragma once

// The builds of the vector loops (the partial pass and the LFO batches), for
// tests that run every build this processor supports and compare them.

#include "engine/PartialKernels.h"

#include <vector>

namespace TestInstructionSets
{
    using PartialKernels::InstructionSet;

    /** Every build of the vector loops this processor can run. */
    inline std::vector<InstructionSet> supportedSets()
    {
        std::vector<InstructionSet> sets { InstructionSet::baseline };
        if (PartialKernels::isSupported (InstructionSet::avx2))
            sets.push_back (InstructionSet::avx2);
        return sets;
    }

    /** Chooses a build for the lifetime of the object, then restores the one in use before. */
    struct ScopedInstructionSet
    {
        explicit ScopedInstructionSet (InstructionSet set) { PartialKernels::setInstructionSet (set); }
        ~ScopedInstructionSet() { PartialKernels::setInstructionSet (previous); }
        ScopedInstructionSet (const ScopedInstructionSet&) = delete;
        ScopedInstructionSet& operator= (const ScopedInstructionSet&) = delete;
        const InstructionSet previous = PartialKernels::getInstructionSet();
    };

    inline const char* nameOf (InstructionSet set) { return set == InstructionSet::avx2 ? "avx2" : "baseline"; }
}
