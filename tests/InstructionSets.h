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
        for (const auto set : { InstructionSet::avx2, InstructionSet::avx512 })
            if (PartialKernels::isSupported (set))
                sets.push_back (set);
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

    inline const char* nameOf (InstructionSet set)
    {
        switch (set)
        {
            case InstructionSet::avx512: return "avx512";
            case InstructionSet::avx2: return "avx2";
            case InstructionSet::baseline: break;
        }
        return "baseline";
    }
}
