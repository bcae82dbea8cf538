/*
 * Routes the work on a bank of partials to one of several builds of the same kernels, picked by an
 * instruction set held in an atomic. A render call passes its gates in order: empty range,
 * override, no partials, then the smoothing coefficient, which decides between the fast pass and
 * the exact one. The option flags are packed into an index into the build's table of specialised
 * passes. Other calls forward to the build directly, or shift pointers so that work can start at a
 * later partial.
 */
#include "engine/dsp/PartialKernels.h"

#include "engine/dsp/InstructionSetChoice.h"
#include "engine/dsp/PartialKernelsBuilds.h"

#include <algorithm>
#include <atomic>

// Which build runs, and the calls into it. The builds themselves are
// PartialKernelsBaseline.cpp, PartialKernelsAvx2.cpp and PartialKernelsAvx512.cpp.

namespace PartialKernels
{
    namespace
    {
        bool processorHasAvx2() noexcept
        {
            // Fills in the processor data that __builtin_cpu_supports reads, so the test also
            // works while static objects are still being initialised.
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        }

        // Requires AVX2 as well, because ownOrAvx2 may run AVX2 entries while the AVX-512 build is
        // chosen.
        bool processorHasAvx512() noexcept
        {
            __builtin_cpu_init();
            return processorHasAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw")
                   && __builtin_cpu_supports ("avx512cd");
        }

        // Baseline leaves the switch by break, so it and a value outside the enumeration both end
        // at the baseline entries.
        const BuildEntries& entriesFor (InstructionSet set) noexcept
        {
            switch (set)
            {
                case InstructionSet::avx512: return avx512Build::entries;
                case InstructionSet::avx2: return avx2Build::entries;
                case InstructionSet::baseline: break;
            }
            return baselineBuild::entries;
        }

        // Chosen once while the library loads, before any audio runs (the
        // widest, or the one TESSAVIN_INSTRUCTION_SET names); tests may switch it.
        std::atomic<InstructionSet> chosen { InstructionSetChoice::atStartUp() };
        // Null means no override: renderPartials then goes on to the builds.
        std::atomic<PassFunction> passOverride { nullptr };

        const BuildEntries& chosenEntries() noexcept
        {
            // Relaxed order is enough here: the load needs only the enumeration value, and no
            // other data is published along with it.
            return entriesFor (chosen.load (std::memory_order_relaxed));
        }

        // The AVX-512 build has no exact pass and no renormalising of its own: it takes the AVX2 build's.
        template <typename Entry>
        Entry ownOrAvx2 (Entry BuildEntries::*entry) noexcept
        {
            // The pointer to member names the same entry in both builds, so the caller gets a
            // matching function or table whichever build supplies it.
            const auto own = chosenEntries().*entry;
            return own != nullptr ? own : avx2Build::entries.*entry;
        }
    }

    void renderPartials (const Bank& bank, const Partials& partials, const Samples& samples, const Options& options,
                         int count, int from, int to, Sums& sums) noexcept
    {
        if (from >= to)
            return;

        // Loaded once into a local, so a concurrent reset to null cannot fall between the test and
        // the call. Standing before the count test, an override also receives calls without
        // partials.
        if (const auto pass = passOverride.load (std::memory_order_relaxed))
            return pass (bank, partials, samples, options, count, from, to, sums);

        // No partials (the voice drive's lower pass where its split falls to
        // partial 0): silence, and no oscillator turns. The fast pass always
        // sounds its first group, so it never sees such a call.
        if (count <= 0)
        {
            std::fill (sums.left + from, sums.left + to, 0.0);
            std::fill (sums.right + from, sums.right + to, 0.0);
            return;
        }

        // The closed form of the smoothing needs one coefficient for the whole
        // call (counted, not tested sample by sample, so the loop vectorises).
        const float coefficient = samples.coefficient[from];
        int differing = 0;
        // Up to coefficientHeldTo the coefficient is taken as constant, so the scan is spared and
        // differing stays 0 unless the range reaches past that sample.
        if (to > samples.coefficientHeldTo)
            for (int k = from + 1; k < to; ++k)
                differing += samples.coefficient[k] != coefficient ? 1 : 0;
        // Written as a negated comparison so that a NaN coefficient goes to the exact pass too,
        // along with zero and negative ones.
        if (! (coefficient > 0.0f) || differing != 0)
            return renderPartialsExact (bank, partials, samples, options, count, from, to, sums);

        // Each flag owns one bit below the character's multiple of 16, so the tables must be laid
        // out in this order. Character 2 with chorus and crossfade gives 2 * 16 + 8 + 1 = 41.
        const int index = (int) options.character * 16 + (options.chorus ? 8 : 0) + (options.lfoPerSample ? 4 : 0)
                          + (options.shapeMoves ? 2 : 0) + (options.crossfade ? 1 : 0);
        // Held by reference for the rest of the call: the sounding step and both passes then come
        // from one build, even if setInstructionSet switches meanwhile.
        const auto& entries = chosenEntries();

        // Silent partials above whole groups: those groups sounded, the rest
        // only turned (see Options::silentFrom and soundingCount).
        if (options.silentFrom < count)
        {
            const int sounding = soundingCountFor (entries.soundingStep, options, count);
            if (sounding < count)
            {
                entries.fastPassTable[(size_t) index] (bank, partials, samples, options.formant, sounding, count, from, to,
                                                       sums);
                // Takes over at the partial where the fast pass stopped sounding, over the same
                // samples, so the silent oscillators keep their phase for when they sound again.
                entries.turnSilentPartials (bank, partials, options.chorus, sounding, count, from, to);
                return;
            }
        }
        entries.fastPassTable[(size_t) index] (bank, partials, samples, options.formant, count, count, from, to, sums);
    }

    int soundingStep() noexcept
    {
        return chosenEntries().soundingStep;
    }

    void setPassOverride (PassFunction pass) noexcept
    {
        passOverride.store (pass);
    }

    bool hasPassOverride() noexcept
    {
        return passOverride.load (std::memory_order_relaxed) != nullptr;
    }

    // Can be called directly, hence its own empty-range test; such a call bypasses the override.
    // It hands over the full count and does not consult silentFrom.
    void renderPartialsExact (const Bank& bank, const Partials& partials, const Samples& samples,
                              const Options& options, int count, int from, int to, Sums& sums) noexcept
    {
        if (from >= to)
            return;

        // Crossfade is an argument here rather than an index bit, so a character spans 8 entries,
        // not 16: character 2 with chorus gives 2 * 8 + 4 = 20.
        const int index = (int) options.character * 8 + (options.chorus ? 4 : 0) + (options.lfoPerSample ? 2 : 0)
                          + (options.shapeMoves ? 1 : 0);
        ownOrAvx2 (&BuildEntries::passTable)[(size_t) index] (bank, partials, samples, options.crossfade,
                                                                           options.formant, count, from, to, sums);
    }

    InstructionSet getInstructionSet() noexcept
    {
        return chosen.load();
    }

    bool isSupported (InstructionSet set) noexcept
    {
        switch (set)
        {
            case InstructionSet::avx512: return processorHasAvx512();
            case InstructionSet::avx2: return processorHasAvx2();
            case InstructionSet::baseline: break;
        }
        return true;
    }

    // An unsupported set is ignored without a report and the previous choice stays;
    // getInstructionSet tells which one holds.
    void setInstructionSet (InstructionSet set) noexcept
    {
        if (isSupported (set))
            chosen.store (set);
    }

    Partials partialsFrom (const Partials& partials, int first) noexcept
    {
        // A null pointer stays null, since a shifted one would no longer compare equal to nullptr
        // and an absent array would look present.
        const auto from = [first] (auto* pointer) { return pointer != nullptr ? pointer + first : pointer; };

        // Fields not shifted below keep their copied value. A new per-partial array has to be
        // added to this list, or a shifted call would read it from partial 0 on.
        Partials p = partials;
        p.stepSine = from (p.stepSine);
        p.stepCosine = from (p.stepCosine);
        p.chorusStepSine = from (p.chorusStepSine);
        p.chorusStepCosine = from (p.chorusStepCosine);
        p.wholeStepSine = from (p.wholeStepSine);
        p.wholeStepCosine = from (p.wholeStepCosine);
        p.chorusWholeStepSine = from (p.chorusWholeStepSine);
        p.chorusWholeStepCosine = from (p.chorusWholeStepCosine);
        p.cubic = { from (p.cubic.c0), from (p.cubic.c1), from (p.cubic.c2), from (p.cubic.c3) };
        p.secondWeight = from (p.secondWeight);
        p.thirdWeight = from (p.thirdWeight);
        p.levelsA = from (p.levelsA);
        p.levelsB = from (p.levelsB);
        p.factor = from (p.factor);
        p.gain = from (p.gain);
        p.boost = from (p.boost);
        p.depth = from (p.depth);
        p.active = from (p.active);
        p.activeLevel = from (p.activeLevel);
        p.activeAudible = from (p.activeAudible);
        p.heldA = from (p.heldA);
        p.heldB = from (p.heldB);
        p.bandLevel = from (p.bandLevel);
        p.bandDepth = from (p.bandDepth);
        p.lfoRows = from (p.lfoRows);
        p.gainFirst = from (p.gainFirst);
        p.gainStep = from (p.gainStep);
        p.boostFirst = from (p.boostFirst);
        p.boostStep = from (p.boostStep);
        p.gainCurve = from (p.gainCurve);
        p.boostCurve = from (p.boostCurve);
        p.spreadLeft = from (p.spreadLeft);
        p.spreadRight = from (p.spreadRight);
        p.spreadFromLeft = from (p.spreadFromLeft);
        p.spreadStepLeft = from (p.spreadStepLeft);
        p.spreadFromRight = from (p.spreadFromRight);
        p.spreadStepRight = from (p.spreadStepRight);
        // Keeps the absolute numbering: element 0 of the shifted view is still known as the
        // partial it was before.
        p.firstPartial += first;
        return p;
    }

    // The offsets are added without a null test, unlike in partialsFrom, so each array, the chorus
    // ones included, must exist when first is not 0.
    Bank bankFrom (const Bank& bank, int first) noexcept
    {
        return { bank.sine + first, bank.cosine + first, bank.chorusSine + first, bank.chorusCosine + first,
                 bank.amplitude + first, bank.renormalise };
    }

    void renormalise (double* sine, double* cosine, int count) noexcept
    {
        ownOrAvx2 (&BuildEntries::renormaliseBank) (sine, cosine, count);
    }

    void shapeOutput (const double* sums, const float* normaliser, const float* driveGain, const float* driveScale,
                      float headroom, float* shaped, int length) noexcept
    {
        chosenEntries().shapeOutputSamples (sums, normaliser, driveGain, driveScale, headroom, shaped, length);
    }

    bool computeShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                           const ShapeLine& line, bool* curved) noexcept
    {
        // The build answers 0 for no line, and non-zero for a line found, with 2 marking a curved
        // one. The flag is written in each case, so it reads false when nothing was found.
        const int found = chosenEntries().shapeLineAt (partials, samples, formant, last, count, line, false);
        if (curved != nullptr)
            *curved = found == 2;
        return found != 0;
    }

    bool continueShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                            const ShapeLine& line, bool throughBefore) noexcept
    {
        return chosenEntries().shapeLineOnFrom (partials, samples, formant, last, count, line, throughBefore) != 0;
    }

    // Turns added harmonics into a cubic in s = sin x, using cos 2x = 1 - 2s² and sin 3x = 3s -
    // 4s³. The result is scale * (sin x + w * w2 * cos 2x + w * w3 * sin 3x), with no further
    // sines to evaluate. With scale 1, w 0.5, w2 0.4 and w3 0.2 the coefficients are 0.2, 1.3,
    // -0.4 and -0.4; at s = 1 they sum to 0.7, which matches 1 - 0.2 - 0.1.
    void computeCharacterCubic (const double* w2, const double* w3, double w, double norm, double gain, int count,
                                double* c0, double* c1, double* c2, double* c3) noexcept
    {
        const double scale = norm * gain;
        for (int p = 0; p < count; ++p)
        {
            c0[p] = scale * w * w2[p];
            c1[p] = scale * (1.0 + 3.0 * w * w3[p]);
            c2[p] = scale * (-2.0 * w * w2[p]);
            c3[p] = scale * (-4.0 * w * w3[p]);
        }
    }
}
