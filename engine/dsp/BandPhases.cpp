#include "engine/dsp/BandPhases.h"

#include "engine/dsp/PartialKernels.h"

#include <cmath>

#if ! (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
 #error "The band phase loop is written for GCC on x86 (SSE2, and AVX2 and AVX-512 chosen at run time)."
#endif

namespace
{
    // The same source once per build. Every product is rounded on its own,
    // so all three give the same bits: AVX2 here brings no FMA, and AVX-512
    // does, so contraction is off in that build.
    namespace baselineBuild
    {
#include "engine/dsp/BandPhasesBody.inl"
    }

#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
#include "engine/dsp/BandPhasesBody.inl"
    }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("avx512f")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
#include "engine/dsp/BandPhasesBody.inl"
    }
#pragma GCC pop_options
}

void BandPhases::pull (double* phases, const float* ratios, double lfoPhase, double advance, double pullFactor,
                       int count) noexcept
{
    switch (PartialKernels::getInstructionSet())
    {
        case PartialKernels::InstructionSet::avx512:
            return avx512Build::pull (phases, ratios, lfoPhase, advance, pullFactor, count);
        case PartialKernels::InstructionSet::avx2:
            return avx2Build::pull (phases, ratios, lfoPhase, advance, pullFactor, count);
        case PartialKernels::InstructionSet::baseline:
            break;
    }
    baselineBuild::pull (phases, ratios, lfoPhase, advance, pullFactor, count);
}
