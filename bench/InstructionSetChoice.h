#pragma once

#include "engine/PartialKernels.h"

#include <cstdio>
#include <cstdlib>
#include <string>

/**
    Chooses the build of the vector loops: the widest the processor supports,
    or the one TESSAVIN_INSTRUCTION_SET names ("baseline", "avx2", "avx512"),
    so that a run can compare them.
*/
inline void chooseInstructionSet()
{
    const char* text = std::getenv ("TESSAVIN_INSTRUCTION_SET");
    if (text == nullptr)
        return;
    const std::string name (text);
    using PartialKernels::InstructionSet;
    const auto set = name == "baseline" ? InstructionSet::baseline
                                        : (name == "avx2" ? InstructionSet::avx2 : InstructionSet::avx512);
    if (! PartialKernels::isSupported (set))
        std::fprintf (stderr, "this processor cannot run the %s build\n", text);
    PartialKernels::setInstructionSet (set);
}
