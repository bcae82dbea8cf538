// The instrument at full load, measured the way it is judged: sixteen held
// voices of fifty partials with everything moving, the whole processBlock on
// one thread, against two bare kernels of the same sixteen by fifty quadrature
// oscillators with nothing else, timed in the same run: the reference kernel
// (double precision, every oscillator loaded and stored every sample, SSE2 in
// the baseline build and AVX2 in the others) and the float floor
// (FloatKernel.h: single precision, vectorised for each build, the least such
// a bank can cost).
//
// Counters (all real-time factors are processing time over audio time, one
// thread; 0.05 is five per cent of one core):
//   realTimeFactor             the whole processBlock
//   referenceRealTimeFactor    the reference kernel, interleaved block by block
//   floatRealTimeFactor        the float floor, likewise
//   ratio, floatRatio          processBlock over each kernel
//   median...                  the same from the median block of each
//                              (medianRatio, medianFloatRatio): on a shared
//                              machine the figures least moved by other processes
//
// "Full load": 16 voices (a held chord), 50 partials, 48 kHz, blocks of 512,
// stereo, quality "Best", chorus on, character 0.5, voice drive 0.3, stereo
// spread 1, the master LFO on every band at the bands' default depths, LFOs 2
// to 4 per note, each routed to "Band Levels", "Pitch" and "Tilt", envelope 3
// to "Morph", the pad's default routes, and every effect on (Scream drive, Tape
// delay, Shimmer reverb, compressor, EQ with high cut). Steady: no spectral
// envelope runs. Moving: the spectral envelope runs with every amount set, so
// the spectral shape changes every sample. Fast shapes: the steady full load
// with the master LFO on "Random", LFO 2 on "S&H", LFO 3 on "Stepped" and LFO
// 4 on "Drawn", all at 10 Hz.
//
// "Plain load": the same 16 voices of 50 partials with nothing else: no
// modulation (no master LFO, no routes, the pad idle), no character, chorus,
// detune, spread or drive, and no effects. It measures the voices' own floor.
//
// "Full load with drive" (one case per drive character): the steady full load
// with the drive at full amount in that character instead of Scream at half;
// set against each other, they give what each character adds to the block.
//
// "Small blocks": the steady full load in blocks of 32 beside blocks of 512,
// interleaved, and the cost of the one over the other (ratio32To512).
//
// "Factory bank": every factory preset playing a four-note chord; the
// costliest preset's cost, the median preset's and the one over the other.
// TESSAVIN_BENCH_PRESETS (comma-separated parts of names) plays only those
// presets, to profile a few.
//
// Further cases: each kernel alone; a silent block (no note, effect tails
// ended) against the full-load block; a block in which every voice is stolen
// while the previous notes still release (release and stolen-voice tails
// overlapping); and the resident and heap memory of one prepared instance.
//
// For a stable figure on a shared machine, count instructions instead of
// timing: scripts/profile-full-load runs these cases under callgrind with a
// fixed number of blocks (TESSAVIN_BENCH_BLOCKS).

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "bench/FloatKernel.h"
#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 // Under callgrind (scripts/profile-full-load) only the measured calls are counted.
 #define TESSAVIN_COUNT_BEGIN CALLGRIND_TOGGLE_COLLECT
 #define TESSAVIN_COUNT_END CALLGRIND_TOGGLE_COLLECT
 // One file of counts per factory preset, named after it.
 #define TESSAVIN_COUNT_DUMP(name) CALLGRIND_DUMP_STATS_AT (name)
#else
 #define TESSAVIN_COUNT_BEGIN
 #define TESSAVIN_COUNT_END
 #define TESSAVIN_COUNT_DUMP(name)
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numVoices = KernelBank::voices;
    constexpr int numPartials = KernelBank::partials;
    constexpr int firstNote = 36;   // 65 Hz: every partial of every note stays below Nyquist

    using Clock = std::chrono::steady_clock;

    double secondsBetween (Clock::time_point start, Clock::time_point end)
    {
        return std::chrono::duration<double> (end - start).count();
    }

    /** A fixed block count for instruction counting, or 0 to let the library choose. */
    int fixedBlocks()
    {
        const char* text = std::getenv ("TESSAVIN_BENCH_BLOCKS");
        return text != nullptr ? std::max (0, std::atoi (text)) : 0;
    }

    /** Whether factoryBank plays a preset: every one, or those whose name holds
        one of TESSAVIN_BENCH_PRESETS's comma-separated parts (for profiling a few). */
    bool presetChosen (const juce::String& name)
    {
        const char* text = std::getenv ("TESSAVIN_BENCH_PRESETS");
        if (text == nullptr || *text == 0)
            return true;
        for (const auto& part : juce::StringArray::fromTokens (text, ",", ""))
            if (part.trim().isNotEmpty() && name.containsIgnoreCase (part.trim()))
                return true;
        return false;
    }

    void setParameter (TessavinAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    int targetCode (const char* name)
    {
        const int code = getModTargetNames().indexOf (name);
        jassert (code > 0);
        return code;
    }

    void setFullLoad (TessavinAudioProcessor& processor, bool moving)
    {
        // Defaults first: 50 bands from both default spectra, the master LFO
        // (sine, 1 Hz, depths A and B at 1) on every band at its default depth,
        // the pad's default routes (X to "Master LFO Speed", Y to "Odd/Even").
        processor.resetPatchParameters();

        const std::pair<const char*, float> voice[] = {
            { "quality", 0.0f }, { "voiceCount", 5.0f }, { "mono", 0.0f }, { "bandCount", 50.0f },
            { "chorus", 12.0f }, { "character", 0.5f }, { "voiceDrive", 0.3f }, { "stereoSpread", 1.0f },
            { "detune", 3.0f }, { "morph", 0.4f },
            { "attack", 0.005f }, { "decay", 0.2f }, { "sustain", 0.8f }, { "release", 0.4f },
        };
        for (const auto& [id, value] : voice)
            setParameter (processor, id, value);

        // LFOs 2 to 4 per note, each on the three routes, at their own rates.
        const float speeds[] = { 1.3f, 2.9f, 5.1f };
        for (int k = 0; k < 3; ++k)
        {
            const auto prefix = "lfo" + juce::String (k + 2);
            setParameter (processor, prefix + "Mode", 1.0f);   // "Per note"
            setParameter (processor, prefix + "Speed", speeds[k]);
            setParameter (processor, prefix + "Target1", (float) targetCode ("Band Levels"));
            setParameter (processor, prefix + "Depth1", 0.4f);
            setParameter (processor, prefix + "Target2", (float) targetCode ("Pitch"));
            setParameter (processor, prefix + "Depth2", 0.1f);
            setParameter (processor, prefix + "Target3", (float) targetCode ("Tilt"));
            setParameter (processor, prefix + "Depth3", 0.3f);
        }

        // Envelope 3 to "Morph", sustaining so it keeps acting.
        setParameter (processor, "env3Target1", (float) targetCode ("Morph"));
        setParameter (processor, "env3Depth1", 0.5f);
        setParameter (processor, "env3Sustain", 0.6f);

        // Every effect on, each at its costliest setting.
        const std::pair<const char*, float> effects[] = {
            { "driveCharacter", 5.0f }, { "driveAmount", 0.5f }, { "driveCrush", 0.2f }, { "driveMix", 0.7f },
            { "delayMode", 3.0f }, { "delayLevel", 0.4f }, { "delayFeedback", 0.5f },
            { "reverbMode", 4.0f }, { "reverbLevel", 0.4f }, { "reverbPreDelay", 30.0f },
            { "compAmount", 0.6f },
            { "eqLowGain", 3.0f }, { "eqMidGain", -2.0f }, { "eqHighGain", 2.0f }, { "eqHighCut", 12000.0f },
        };
        for (const auto& [id, value] : effects)
            setParameter (processor, id, value);

        // Steady: no spectral envelope. Moving: a slow envelope with every amount
        // set, so the shape (band count, slope, formant) moves every sample.
        const std::pair<const char*, float> spectral[] = {
            { "spectralEnvAmount", moving ? 1.0f : 0.0f },
            { "filterAttack", 4.0f }, { "filterDecay", 5.0f }, { "filterSustain", 0.2f },
            { "spectralBandsAmount", moving ? -30.0f : 0.0f }, { "spectralSlopeAmount", moving ? 10.0f : 0.0f },
            { "spectralBulkPositionAmount", moving ? 20.0f : 0.0f },
            { "spectralBulkWidthAmount", moving ? 4.0f : 0.0f },
            { "spectralBulkHeightAmount", moving ? 0.6f : 0.0f },
        };
        for (const auto& [id, value] : spectral)
            setParameter (processor, id, value);
    }

    void setPlainLoad (TessavinAudioProcessor& processor)
    {
        processor.resetPatchParameters();

        const std::pair<const char*, float> values[] = {
            { "quality", 0.0f }, { "voiceCount", 5.0f }, { "mono", 0.0f }, { "bandCount", 50.0f },
            { "chorus", 0.0f }, { "character", 0.0f }, { "voiceDrive", 0.0f }, { "stereoSpread", 0.0f },
            { "detune", 0.0f }, { "morph", 0.4f },
            { "attack", 0.005f }, { "decay", 0.2f }, { "sustain", 0.8f }, { "release", 0.4f },
            { "lfoDepthA", 0.0f }, { "lfoDepthB", 0.0f }, { "lfoMorph", 0.0f }, { "spectralEnvAmount", 0.0f },
            { "performXTarget", 0.0f }, { "performXTarget2", 0.0f }, { "performYTarget", 0.0f },
            { "performYTarget2", 0.0f }, { "performZTarget", 0.0f }, { "modWheelTarget", 0.0f },
            { "padMotion", 0.0f },
            { "delayLevel", 0.0f }, { "reverbLevel", 0.0f }, { "driveAmount", 0.0f }, { "driveMix", 0.0f },
            { "compAmount", 0.0f }, { "eqLowGain", 0.0f }, { "eqMidGain", 0.0f }, { "eqHighGain", 0.0f },
            { "eqHighCut", 20000.0f },
        };
        for (const auto& [id, value] : values)
            setParameter (processor, id, value);

        for (int source = 1; source <= 3; ++source)
            for (int route = 1; route <= 3; ++route)
                setParameter (processor, "lfo" + juce::String (source + 1) + "Target" + juce::String (route), 0.0f);
        for (int envelope = 3; envelope <= 4; ++envelope)
            for (int route = 1; route <= 3; ++route)
                setParameter (processor, "env" + juce::String (envelope) + "Target" + juce::String (route), 0.0f);
    }

    /**
        The steady full load with every LFO on a shape worked out per band and
        per sample at 10 Hz: the master LFO on "Random", LFO 2 on "S&H", LFO 3
        on "Stepped" and LFO 4 on "Drawn" (its default drawing, one sine cycle).
    */
    void setFastShapes (TessavinAudioProcessor& processor)
    {
        setFullLoad (processor, false);
        const std::pair<const char*, const char*> shapes[] = {
            { "lfo", "Random" }, { "lfo2", "S&H" }, { "lfo3", "Stepped" }, { "lfo4", "Drawn" },
        };
        for (const auto& [prefix, shape] : shapes)
        {
            const int code = getLfoShapeNames().indexOf (shape);
            jassert (code >= 0);
            setParameter (processor, juce::String (prefix) + "Waveform", (float) code);
            setParameter (processor, juce::String (prefix) + "Speed", 10.0f);
        }
    }

    enum class Load { steady, moving, plain, fastShapes };

    /** A prepared processor with a load set. */
    std::unique_ptr<TessavinAudioProcessor> makeLoadProcessor (Load load, int maximumBlock = blockSize)
    {
        auto processor = std::make_unique<TessavinAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
        processor->prepareToPlay (sampleRate, maximumBlock);
        switch (load)
        {
            case Load::plain: setPlainLoad (*processor); break;
            case Load::fastShapes: setFastShapes (*processor); break;
            case Load::steady:
            case Load::moving: setFullLoad (*processor, load == Load::moving); break;
        }
        return processor;
    }

    /** A prepared processor with the full load set. */
    std::unique_ptr<TessavinAudioProcessor> makeFullLoadProcessor (bool moving)
    {
        return makeLoadProcessor (moving ? Load::moving : Load::steady);
    }

    juce::MidiBuffer chordOn (int lowest)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < numVoices; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, lowest + i, 0.8f), 0);
        return midi;
    }

    //==============================================================================
    /**
        The reference: 16 × 50 quadrature oscillators, each turned by one complex
        multiplication per sample and summed to stereo with fixed weights, in
        double precision like the voices' banks. Nothing else.
    */
    struct ReferenceKernel
    {
        static constexpr int stride = 52;   // 50 partials padded to whole vectors of four

        struct Bank
        {
            alignas (64) double sine[stride] {};
            alignas (64) double cosine[stride] {};
            alignas (64) double stepSine[stride] {};
            alignas (64) double stepCosine[stride] {};
            alignas (64) double weightLeft[stride] {};
            alignas (64) double weightRight[stride] {};
        };

        ReferenceKernel()
        {
            for (int v = 0; v < numVoices; ++v)
            {
                auto& bank = banks[(size_t) v];
                for (int p = 0; p < numPartials; ++p)
                {
                    const double angle = KernelBank::angle (sampleRate, firstNote + v, p);
                    bank.cosine[p] = 1.0;
                    bank.stepSine[p] = std::sin (angle);
                    bank.stepCosine[p] = std::cos (angle);
                    bank.weightLeft[p] = KernelBank::weightLeft (p);
                    bank.weightRight[p] = KernelBank::weightRight (p);
                }
                for (int p = numPartials; p < stride; ++p)
                    bank.stepCosine[p] = 1.0;
            }
        }

        void render (float* left, float* right, int numSamples) noexcept;

        std::vector<Bank> banks = std::vector<Bank> ((size_t) numVoices);
    };

#if defined(__GNUC__)
    typedef double Double2 __attribute__ ((vector_size (16), aligned (16), may_alias));
    typedef double Double4 __attribute__ ((vector_size (32), aligned (32), may_alias));

    /** One voice for one block, lanes of V at a time, two accumulators per side. */
    template <typename V>
    [[gnu::always_inline]] inline void renderReferenceBank (ReferenceKernel::Bank& bank, float* left, float* right,
                                                            int numSamples) noexcept
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        auto* sine = reinterpret_cast<V*> (bank.sine);
        auto* cosine = reinterpret_cast<V*> (bank.cosine);
        const auto* stepSine = reinterpret_cast<const V*> (bank.stepSine);
        const auto* stepCosine = reinterpret_cast<const V*> (bank.stepCosine);
        const auto* weightLeft = reinterpret_cast<const V*> (bank.weightLeft);
        const auto* weightRight = reinterpret_cast<const V*> (bank.weightRight);
        constexpr int vectors = ReferenceKernel::stride / lanes;

        for (int k = 0; k < numSamples; ++k)
        {
            V left0 {}, left1 {}, right0 {}, right1 {};
            const auto step = [&] (int i, V& l, V& r) __attribute__ ((always_inline))
            {
                const V s = sine[i], c = cosine[i];
                l += weightLeft[i] * s;
                r += weightRight[i] * s;
                sine[i] = c * stepSine[i] + s * stepCosine[i];
                cosine[i] = c * stepCosine[i] - s * stepSine[i];
            };

            int i = 0;
            for (; i + 1 < vectors; i += 2)
            {
                step (i, left0, right0);
                step (i + 1, left1, right1);
            }
            for (; i < vectors; ++i)
                step (i, left0, right0);

            const V l = left0 + left1, r = right0 + right1;
            double sumLeft = 0.0, sumRight = 0.0;
            for (int lane = 0; lane < lanes; ++lane)
            {
                sumLeft += l[lane];
                sumRight += r[lane];
            }
            left[k] += (float) sumLeft;
            right[k] += (float) sumRight;
        }
    }

    void renderReferenceBaseline (ReferenceKernel& kernel, float* left, float* right, int numSamples) noexcept
    {
        for (auto& bank : kernel.banks)
            renderReferenceBank<Double2> (bank, left, right, numSamples);
    }

 #if defined(__x86_64__)
    [[gnu::target ("arch=x86-64-v3")]]
    void renderReferenceAvx2 (ReferenceKernel& kernel, float* left, float* right, int numSamples) noexcept
    {
        for (auto& bank : kernel.banks)
            renderReferenceBank<Double4> (bank, left, right, numSamples);
    }

 #endif

    // The build the engine runs: SSE2 for the baseline, AVX2 with FMA for the
    // others (in double precision the reference has no wider build).
    [[gnu::noinline]] void ReferenceKernel::render (float* left, float* right, int numSamples) noexcept
    {
 #if defined(__x86_64__)
        if (PartialKernels::getInstructionSet() != PartialKernels::InstructionSet::baseline)
            return renderReferenceAvx2 (*this, left, right, numSamples);
 #endif
        renderReferenceBaseline (*this, left, right, numSamples);
    }
#else
    void ReferenceKernel::render (float* left, float* right, int numSamples) noexcept
    {
        for (auto& bank : banks)
            for (int k = 0; k < numSamples; ++k)
                for (int p = 0; p < stride; ++p)
                {
                    const double s = bank.sine[p], c = bank.cosine[p];
                    left[k] += (float) (bank.weightLeft[p] * s);
                    right[k] += (float) (bank.weightRight[p] * s);
                    bank.sine[p] = c * bank.stepSine[p] + s * bank.stepCosine[p];
                    bank.cosine[p] = c * bank.stepCosine[p] - s * bank.stepSine[p];
                }
    }
#endif

    //==============================================================================
    /** The middle value (the upper one of an even count); 0 for none. Reorders the values. */
    double median (std::vector<double>& values)
    {
        if (values.empty())
            return 0.0;
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    /** The times of one thing measured block by block: their sum and (up to 65536) each block's. */
    struct BlockTimes
    {
        BlockTimes() { blocks.reserve (1 << 16); }

        void add (double seconds)
        {
            total += seconds;
            ++count;
            if (blocks.size() < blocks.capacity())
                blocks.push_back (seconds);
        }

        void clear()
        {
            total = 0.0;
            count = 0;
            blocks.clear();
        }

        /** Processing time over audio time (blocks of blockSize samples). */
        double realTimeFactor() const { return count > 0 ? total / ((double) count * blockSize / sampleRate) : 0.0; }

        /** The same from the median block. */
        double medianRealTimeFactor() { return median (blocks) / (blockSize / sampleRate); }

        double total = 0.0;
        int count = 0;
        std::vector<double> blocks;
    };

    /** Seconds a call takes. */
    template <typename Call>
    double timed (Call&& call)
    {
        const auto start = Clock::now();
        call();
        return secondsBetween (start, Clock::now());
    }

    // Out of line, so that callgrind counts the floor under a name of its own.
    [[gnu::noinline]] void renderFloatKernel (FloatKernel& kernel, float* left, float* right, int numSamples) noexcept
    {
        kernel.render (left, right, numSamples);
    }

    /**
        Both floors, a block of each rendered after each measured block, so that
        all three see the same machine load: the reference kernel (double
        precision, state loaded and stored every sample) and the float floor.
    */
    struct Kernels
    {
        void renderBlock()
        {
            buffer.clear();
            referenceTimes.add (timed ([this]
            {
                TESSAVIN_COUNT_BEGIN;
                reference.render (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                TESSAVIN_COUNT_END;
            }));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            buffer.clear();
            floatTimes.add (timed ([this]
            {
                TESSAVIN_COUNT_BEGIN;
                renderFloatKernel (floatFloor, buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                TESSAVIN_COUNT_END;
            }));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        void clear()
        {
            referenceTimes.clear();
            floatTimes.clear();
        }

        /**
            Blocks of 512 measured beside the kernels, against both: from the
            sums (realTimeFactor, ratio, floatRatio) and from the median
            blocks (medianRealTimeFactor, medianRatio, medianFloatRatio).
        */
        void setCounters (benchmark::State& state, BlockTimes& process)
        {
            if (process.count == 0)
                return;

            state.counters["realTimeFactor"] = process.realTimeFactor();
            state.counters["referenceRealTimeFactor"] = referenceTimes.realTimeFactor();
            state.counters["floatRealTimeFactor"] = floatTimes.realTimeFactor();
            state.counters["ratio"] = process.total / referenceTimes.total;
            state.counters["floatRatio"] = process.total / floatTimes.total;

            const double processMedian = process.medianRealTimeFactor();
            const double referenceMedian = referenceTimes.medianRealTimeFactor();
            const double floatMedian = floatTimes.medianRealTimeFactor();
            state.counters["medianRealTimeFactor"] = processMedian;
            state.counters["medianReferenceRealTimeFactor"] = referenceMedian;
            state.counters["medianFloatRealTimeFactor"] = floatMedian;
            state.counters["medianRatio"] = processMedian / referenceMedian;
            state.counters["medianFloatRatio"] = processMedian / floatMedian;
        }

        ReferenceKernel reference;
        FloatKernel floatFloor { sampleRate, firstNote };
        juce::AudioBuffer<float> buffer { 2, blockSize };
        BlockTimes referenceTimes, floatTimes;
    };

    int activeVoices (TessavinAudioProcessor& processor)
    {
        int active = 0;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    /**
        The full load, block after block, with a block of each kernel after
        each. The spectral envelope of the moving variant runs for 9 s; the
        chord is struck again before it settles.
    */
    void fullLoad (benchmark::State& state, Load load, int driveCharacter = -1)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto processor = makeLoadProcessor (load);
        if (driveCharacter >= 0)
        {
            setParameter (*processor, "driveCharacter", (float) driveCharacter);
            setParameter (*processor, "driveAmount", 1.0f);
        }
        Kernels kernels;
        BlockTimes process;

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto notesOn = chordOn (firstNote);
        auto midi = notesOn;
        processor->processBlock (buffer, midi);

        constexpr int restartBlocks = 700;   // 7.5 s
        int block = 0;
        for (auto _ : state)
        {
            midi.clear();
            if (++block % restartBlocks == 0)
            {
                processor->synth.allNotesOff (0, false);
                midi = notesOn;
            }

            const double seconds = timed ([&]
            {
                TESSAVIN_COUNT_BEGIN;
                processor->processBlock (buffer, midi);
                TESSAVIN_COUNT_END;
            });
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            process.add (seconds);
            kernels.renderBlock();
            state.SetIterationTime (seconds);
        }

        kernels.setCounters (state, process);
        state.counters["activeVoices"] = activeVoices (*processor);
    }

    void fullLoadSteady (benchmark::State& state) { fullLoad (state, Load::steady); }
    void fullLoadMoving (benchmark::State& state) { fullLoad (state, Load::moving); }
    void plainLoad (benchmark::State& state) { fullLoad (state, Load::plain); }
    void fullLoadFastShapes (benchmark::State& state) { fullLoad (state, Load::fastShapes); }

    /** The steady full load with the drive at full amount in the character given (0 Soft .. 5 Scream). */
    void fullLoadWithDrive (benchmark::State& state) { fullLoad (state, Load::steady, (int) state.range (0)); }

    /** One kernel alone, a block at a time: the sum and the median block. */
    template <typename Render>
    void kernelAlone (benchmark::State& state, Render&& render)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        BlockTimes times;
        for (auto _ : state)
        {
            buffer.clear();
            const double seconds = timed ([&]
            {
                TESSAVIN_COUNT_BEGIN;
                render (buffer.getWritePointer (0), buffer.getWritePointer (1));
                TESSAVIN_COUNT_END;
            });
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            times.add (seconds);
            state.SetIterationTime (seconds);
        }
        state.counters["realTimeFactor"] = times.realTimeFactor();
        state.counters["medianRealTimeFactor"] = times.medianRealTimeFactor();
    }

    /** The reference kernel alone. */
    void referenceKernel (benchmark::State& state)
    {
        ReferenceKernel reference;
        kernelAlone (state, [&] (float* left, float* right) { reference.render (left, right, blockSize); });
    }

    /** The float floor alone. */
    void floatKernel (benchmark::State& state)
    {
        FloatKernel kernel (sampleRate, firstNote);
        kernelAlone (state, [&] (float* left, float* right) { renderFloatKernel (kernel, left, right, blockSize); });
    }

    //==============================================================================
    constexpr int smallBlock = 32;

    // Out of line and different, so that callgrind tells the two apart.
    [[gnu::noinline]] void processLargeBlock (TessavinAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                              juce::MidiBuffer& midi)
    {
        TESSAVIN_COUNT_BEGIN;
        processor.processBlock (buffer, midi);
        TESSAVIN_COUNT_END;
    }

    /** blockSize samples in blocks of smallBlock; the events go with the first. */
    [[gnu::noinline]] void processSmallBlocks (TessavinAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                               juce::MidiBuffer& midi)
    {
        TESSAVIN_COUNT_BEGIN;
        for (int done = 0; done < blockSize; done += smallBlock)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
        TESSAVIN_COUNT_END;
    }

    /**
        The steady full load in blocks of 32 samples beside the same in blocks
        of 512, on two processors, interleaved: per 512 samples one block of
        512, then sixteen of 32. What the smaller blocks add is the fixed cost
        per call and per sub-block. Counters: realTimeFactor32 and 512, their
        medians (per 512 samples), ratio32To512 and medianRatio32To512.
    */
    void fullLoadSmallBlocks (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto large = makeLoadProcessor (Load::steady);
        auto small = makeLoadProcessor (Load::steady, smallBlock);
        juce::AudioBuffer<float> largeBuffer (2, blockSize), smallBuffer (2, smallBlock);
        BlockTimes largeTimes, smallTimes;

        const auto notesOn = chordOn (firstNote);
        auto largeMidi = notesOn, smallMidi = notesOn;
        processLargeBlock (*large, largeBuffer, largeMidi);
        processSmallBlocks (*small, smallBuffer, smallMidi);

        constexpr int restartBlocks = 700;   // 7.5 s, as the full load
        int block = 0;
        for (auto _ : state)
        {
            largeMidi.clear();
            smallMidi.clear();
            if (++block % restartBlocks == 0)
            {
                large->synth.allNotesOff (0, false);
                small->synth.allNotesOff (0, false);
                largeMidi = smallMidi = notesOn;
            }

            largeTimes.add (timed ([&] { processLargeBlock (*large, largeBuffer, largeMidi); }));
            const double seconds = timed ([&] { processSmallBlocks (*small, smallBuffer, smallMidi); });
            smallTimes.add (seconds);
            benchmark::DoNotOptimize (largeBuffer.getReadPointer (0));
            benchmark::DoNotOptimize (smallBuffer.getReadPointer (0));
            state.SetIterationTime (seconds);
        }

        if (block == 0)
            return;
        state.counters["realTimeFactor32"] = smallTimes.realTimeFactor();
        state.counters["realTimeFactor512"] = largeTimes.realTimeFactor();
        state.counters["ratio32To512"] = smallTimes.total / largeTimes.total;
        const double smallMedian = smallTimes.medianRealTimeFactor(), largeMedian = largeTimes.medianRealTimeFactor();
        state.counters["medianRealTimeFactor32"] = smallMedian;
        state.counters["medianRealTimeFactor512"] = largeMedian;
        state.counters["medianRatio32To512"] = smallMedian / largeMedian;
        state.counters["activeVoices"] = activeVoices (*small);
    }

    //==============================================================================
    /** A preset's cost: its median block, as a real-time factor and against both kernels of the same run. */
    struct PresetCost
    {
        juce::String name;
        double realTimeFactor = 0.0, ratio = 0.0, floatRatio = 0.0;
    };

    /** One factory preset playing the chord, each block followed by a block of each kernel. */
    PresetCost presetCost (int index, Kernels& kernels, int measuredBlocks)
    {
        constexpr int settleBlocks = 24;   // 0.26 s after the chord is struck, not measured
        const int chord[] = { 48, 52, 55, 60 };

        TessavinAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.presetLibrary.applyByIndex (index);
        const auto name = processor.presetLibrary.all[index].name;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (const int note : chord)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        for (int b = 0; b < settleBlocks; ++b)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }

        BlockTimes process;
        kernels.clear();
        for (int b = 0; b < measuredBlocks; ++b)
        {
            process.add (timed ([&]
            {
                TESSAVIN_COUNT_BEGIN;
                processor.processBlock (buffer, midi);
                TESSAVIN_COUNT_END;
            }));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            kernels.renderBlock();
        }
        TESSAVIN_COUNT_DUMP (name.toRawUTF8());

        const double cost = process.medianRealTimeFactor();
        return { name, cost, cost / kernels.referenceTimes.medianRealTimeFactor(),
                 cost / kernels.floatTimes.medianRealTimeFactor() };
    }

    /**
        Every factory preset playing a four-note chord (C3 E3 G3 C4, velocity
        0.8), each in a processor of its own: 0.26 s to settle, then 2 s
        measured block by block. A preset's cost is its median block; it is
        ranked by that block against the reference kernel's median block of the
        same stretch, so that a change in the machine's load while the bank
        runs (a minute or so) does not pick the costliest. Counters: the
        costliest preset's real-time factor and ratios to both kernels, the
        same medians over the bank, and costliestToMedian (the two ratios to
        the reference divided). The label names the three costliest presets.
    */
    void factoryBank (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const int measuredBlocks = fixedBlocks() > 0 ? fixedBlocks() : (int) (2.0 * sampleRate / blockSize);
        std::vector<int> chosen;
        {
            const TessavinAudioProcessor processor;
            for (int index = 0; index < processor.presetLibrary.factoryCount; ++index)
                if (presetChosen (processor.presetLibrary.all[index].name))
                    chosen.push_back (index);
        }
        Kernels kernels;
        std::vector<PresetCost> costs;

        for (auto _ : state)
        {
            costs.clear();
            state.SetIterationTime (timed ([&]
            {
                for (const int index : chosen)
                    costs.push_back (presetCost (index, kernels, measuredBlocks));
            }));
        }
        if (costs.empty())
            return;

        std::sort (costs.begin(), costs.end(), [] (const PresetCost& a, const PresetCost& b) { return a.ratio > b.ratio; });
        const auto medianOf = [&costs] (double PresetCost::*field)
        {
            std::vector<double> values;
            for (const auto& cost : costs)
                values.push_back (cost.*field);
            return median (values);
        };

        state.counters["presets"] = (double) costs.size();
        state.counters["costliestRealTimeFactor"] = costs.front().realTimeFactor;
        state.counters["costliestRatio"] = costs.front().ratio;
        state.counters["costliestFloatRatio"] = costs.front().floatRatio;
        state.counters["medianPresetRealTimeFactor"] = medianOf (&PresetCost::realTimeFactor);
        state.counters["medianPresetRatio"] = medianOf (&PresetCost::ratio);
        state.counters["medianPresetFloatRatio"] = medianOf (&PresetCost::floatRatio);
        state.counters["costliestToMedian"] = costs.front().ratio / medianOf (&PresetCost::ratio);

        juce::String label ("costliest:");
        for (size_t i = 0; i < std::min<size_t> (3, costs.size()); ++i)
            label << (i > 0 ? ", " : " ") << costs[i].name << " " << juce::String (costs[i].realTimeFactor, 4);
        state.SetLabel (label.toStdString());
    }

    /**
        Silence after the full load: the chord has ended and every effect tail
        has died away. Reported as a real-time factor and as a share of the
        steady full-load block measured in the same run.
    */
    void silenceAfterFullLoad (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto processor = makeFullLoadProcessor (false);
        juce::AudioBuffer<float> buffer (2, blockSize);

        auto midi = chordOn (firstNote);
        for (int i = 0; i < 50; ++i)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
        for (int i = 0; i < numVoices; ++i)
            midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + i), 0);

        // Release, then the delay's and the reverb's tails: the output stays at
        // exactly zero for a second, or half a minute has passed.
        int silentBlocks = 0;
        for (int i = 0; i < (int) (30.0 * sampleRate / blockSize) && silentBlocks < 100; ++i)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
            const bool silent = activeVoices (*processor) == 0 && buffer.getMagnitude (0, blockSize) == 0.0f;
            silentBlocks = silent ? silentBlocks + 1 : 0;
        }

        // The full-load block of the same settings, for the share.
        auto loaded = makeFullLoadProcessor (false);
        juce::AudioBuffer<float> loadedBuffer (2, blockSize);
        auto loadedMidi = chordOn (firstNote);
        loaded->processBlock (loadedBuffer, loadedMidi);
        loadedMidi.clear();

        int blocks = 0;
        double silentSeconds = 0.0, loadedSeconds = 0.0;
        for (auto _ : state)
        {
            const auto start = Clock::now();
            TESSAVIN_COUNT_BEGIN;
            processor->processBlock (buffer, midi);
            TESSAVIN_COUNT_END;
            const auto middle = Clock::now();
            if ((blocks % 16) == 0)
            {
                loaded->processBlock (loadedBuffer, loadedMidi);
                loadedSeconds += secondsBetween (middle, Clock::now());
            }
            silentSeconds += secondsBetween (start, middle);
            state.SetIterationTime (secondsBetween (start, middle));
            ++blocks;
        }

        const double audioSeconds = (double) blocks * blockSize / sampleRate;
        const int loadedBlocks = (blocks + 15) / 16;
        state.counters["realTimeFactor"] = silentSeconds / audioSeconds;
        state.counters["shareOfFullLoad"] = (silentSeconds / blocks) / (loadedSeconds / loadedBlocks);
        state.counters["peakOfSilence"] = buffer.getMagnitude (0, blockSize);
    }

    /**
        Every voice stolen at once while the previous chord still releases: the
        new chord's sixteen voices, sixteen tails fading the stolen notes, and
        the releasing notes' own work all fall in the same blocks. A new chord
        every eighth block keeps that overlap going; the counter "ratio" compares
        the cost per block with the steady full load of the same run.
    */
    void stolenVoiceTails (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto processor = makeFullLoadProcessor (false);
        auto loaded = makeFullLoadProcessor (false);
        juce::AudioBuffer<float> buffer (2, blockSize), loadedBuffer (2, blockSize);

        auto loadedMidi = chordOn (firstNote);
        loaded->processBlock (loadedBuffer, loadedMidi);
        loadedMidi.clear();

        int blocks = 0;
        double churnSeconds = 0.0, loadedSeconds = 0.0;
        juce::MidiBuffer midi;
        for (auto _ : state)
        {
            midi.clear();
            if (blocks % 8 == 0)
            {
                // Release the old chord, then strike a new one a semitone away: the
                // releasing voices are the ones taken.
                const int chord = (blocks / 8) % 2;
                for (int i = 0; i < numVoices; ++i)
                    midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + (1 - chord) + i), 0);
                for (int i = 0; i < numVoices; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + chord + i, 0.8f), 1);
            }

            const auto start = Clock::now();
            TESSAVIN_COUNT_BEGIN;
            processor->processBlock (buffer, midi);
            TESSAVIN_COUNT_END;
            const auto middle = Clock::now();
            loaded->processBlock (loadedBuffer, loadedMidi);
            const auto end = Clock::now();

            churnSeconds += secondsBetween (start, middle);
            loadedSeconds += secondsBetween (middle, end);
            state.SetIterationTime (secondsBetween (start, middle));
            ++blocks;
        }

        state.counters["realTimeFactor"] = churnSeconds / ((double) blocks * blockSize / sampleRate);
        state.counters["ratio"] = churnSeconds / loadedSeconds;
    }

    /** Resident memory of the process in bytes (Linux), 0 when unknown. */
    double residentBytes()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        if (! (statm >> pages >> resident))
            return 0.0;
        return (double) resident * (double) sysconf (_SC_PAGESIZE);
    }

    /** Bytes the heap has handed out and not taken back. */
    double heapBytesInUse()
    {
        return (double) mallinfo2().uordblks;
    }

    /**
        Memory per instance: four processors constructed and prepared at 48 kHz
        and 512 samples, each having played the moving full load for three
        seconds, so every delay line and buffer it touches is resident. Counts
        the resident growth of the process and the heap in use, per instance.
    */
    void memoryPerInstance (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        constexpr int instances = 4;
        // A first instance pays for the process-wide one-off costs (shared
        // tables, string pools) that further instances do not repeat; it stays
        // alive so the others cannot reuse its memory.
        const auto first = makeFullLoadProcessor (true);

        double resident = 0.0, heap = 0.0;
        for (auto _ : state)
        {
            const double residentBefore = residentBytes(), heapBefore = heapBytesInUse();
            std::vector<std::unique_ptr<TessavinAudioProcessor>> processors;
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < instances; ++i)
            {
                processors.push_back (makeFullLoadProcessor (true));
                auto midi = chordOn (firstNote);
                for (int b = 0; b < (int) (3.0 * sampleRate / blockSize); ++b)
                {
                    processors.back()->processBlock (buffer, midi);
                    midi.clear();
                }
            }
            resident = (residentBytes() - residentBefore) / instances;
            heap = (heapBytesInUse() - heapBefore) / instances;
        }
        state.counters["residentMiBPerInstance"] = resident / (1024.0 * 1024.0);
        state.counters["heapMiBPerInstance"] = heap / (1024.0 * 1024.0);
    }

    benchmark::internal::Benchmark* withBlocks (benchmark::internal::Benchmark* b, double minTime)
    {
        b->UseManualTime()->Unit (benchmark::kMicrosecond);
        if (const int blocks = fixedBlocks(); blocks > 0)
            b->Iterations (blocks);
        else
            b->MinTime (minTime);
        return b;
    }

    [[maybe_unused]] const auto registered = []
    {
        withBlocks (benchmark::RegisterBenchmark ("fullLoadSteady", fullLoadSteady), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("fullLoadMoving", fullLoadMoving), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("plainLoad", plainLoad), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("fullLoadFastShapes", fullLoadFastShapes), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("fullLoadSmallBlocks", fullLoadSmallBlocks), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("fullLoadWithDrive", fullLoadWithDrive)->DenseRange (0, 5), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("referenceKernel", referenceKernel), 1.0);
        withBlocks (benchmark::RegisterBenchmark ("floatKernel", floatKernel), 1.0);
        benchmark::RegisterBenchmark ("factoryBank", factoryBank)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
        withBlocks (benchmark::RegisterBenchmark ("silenceAfterFullLoad", silenceAfterFullLoad), 1.0);
        withBlocks (benchmark::RegisterBenchmark ("stolenVoiceTails", stolenVoiceTails), 2.0);
        benchmark::RegisterBenchmark ("memoryPerInstance", memoryPerInstance)
            ->Iterations (1)->Unit (benchmark::kMillisecond);
        return true;
    }();
}
