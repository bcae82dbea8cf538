#pragma once

#include "engine/dsp/PartialKernels.h"

#include <utility>

/** Calls add (set, name) for each build this processor supports, named "baseline", "avx2" and "avx512". */
template <typename Add>
void forEachSupportedBuild (Add&& add)
{
    using PartialKernels::InstructionSet;
    const std::pair<InstructionSet, const char*> sets[] = {
        { InstructionSet::baseline, "baseline" }, { InstructionSet::avx2, "avx2" }, { InstructionSet::avx512, "avx512" },
    };
    for (const auto& [set, name] : sets)
        if (PartialKernels::isSupported (set))
            add (set, name);
}
