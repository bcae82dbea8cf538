#pragma once

#include "engine/dsp/InstructionSetChoice.h"
#include "engine/dsp/PartialKernels.h"

/** Calls add (set, name) for each build this processor supports, by the names TESSAVIN_INSTRUCTION_SET takes. */
template <typename Add>
void forEachSupportedBuild (Add&& add)
{
    using PartialKernels::InstructionSet;
    for (const auto set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
        if (PartialKernels::isSupported (set))
            add (set, InstructionSetChoice::nameOf (set));
}
