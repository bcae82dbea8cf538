#pragma once

// Which build of the vector loops a process runs. By default the widest the
// processor supports; TESSAVIN_INSTRUCTION_SET ("baseline", "avx2" or
// "avx512") names another, so that each build can be heard and measured in a
// host, the standalone application, the tests and the benchmarks alike. The
// choice is made once, as the engine loads, before any audio runs.

#include "engine/dsp/PartialKernels.h"

#include <optional>
#include <string>

namespace InstructionSetChoice
{
    /** The environment variable that names a build. */
    constexpr const char* variable = "TESSAVIN_INSTRUCTION_SET";

    /** A build's name as the variable takes it: "baseline", "avx2" or "avx512". */
    const char* nameOf (PartialKernels::InstructionSet set) noexcept;

    /** The build a name stands for (any case, spaces around it ignored); none for any other text. */
    std::optional<PartialKernels::InstructionSet> fromName (const std::string& name);

    /** What a value of the variable chooses, and what to say about it. */
    struct Choice
    {
        PartialKernels::InstructionSet set = PartialKernels::InstructionSet::baseline;
        std::string notice;   ///< one line for standard error; empty when the value is taken as it stands
    };

    /**
        The build a value of the variable (null or empty: unset) chooses on a
        processor whose widest build is `widest`: the one it names where the
        processor runs it; otherwise, and for a value that names no build, the
        widest, with a notice that says so.
    */
    Choice choose (const char* value, PartialKernels::InstructionSet widest);

    /** The widest build this processor runs. */
    PartialKernels::InstructionSet widestSupported() noexcept;

    /**
        The build the process starts on: the variable read once, its notice (if
        any) written once to standard error.
    */
    PartialKernels::InstructionSet atStartUp() noexcept;
}
