#pragma once

// The builds of the vector loops (the partial pass and the LFO batches), for
// tests that run every build this processor supports and compare them.

#include "engine/dsp/InstructionSetChoice.h"
#include "engine/dsp/PartialKernels.h"

#include <vector>

namespace TestInstructionSets
{
    using PartialKernels::InstructionSet;

    /**
        Every build of the vector loops this processor can run, up to the one
        the process started on: TESSAVIN_INSTRUCTION_SET=avx2 runs the tests as
        a processor without AVX-512 would.
    */
    inline std::vector<InstructionSet> supportedSets()
    {
        std::vector<InstructionSet> sets;
        for (const auto set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
            if (set <= InstructionSetChoice::atStartUp())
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

    inline const char* nameOf (InstructionSet set) { return InstructionSetChoice::nameOf (set); }
}
