// The instrument at full load, measured the way it is judged: sixteen held
// voices of fifty partials with everything moving, the whole processBlock on
// one thread, against a bare reference kernel of the same sixteen by fifty
// quadrature oscillators with nothing else, timed in the same run.
//
// Counters (all real-time factors are processing time over audio time, one
// thread; 0.05 is five per cent of one core):
//   realTimeFactor           the whole processBlock
//   referenceRealTimeFactor  the bare oscillator kernel, interleaved block by block
//   ratio                    the two divided
//   median...                the same from the median block of each: on a shared
//                            machine the figures least moved by other processes
//
// "Full load": 16 voices (a held chord), 50 partials, 48 kHz, blocks of 512,
// stereo, quality "Best", chorus on, character 0.5, voice drive 0.3, stereo
// spread 1, the master LFO on every band at the bands' default depths, LFOs 2
// to 4 per note, each routed to "Band Levels", "Pitch" and "Tilt", envelope 3
// to "Morph", the pad's default routes, and every effect on (Scream drive, Tape
// delay, Shimmer reverb, compressor, EQ with high cut). Steady: no spectral
// envelope runs. Moving: the spectral envelope runs with every amount set, so
// the spectral shape changes every sample.
//
// "Plain load": the same 16 voices of 50 partials with nothing else: no
// modulation (no master LFO, no routes, the pad idle), no character, chorus,
// detune, spread or drive, and no effects. It measures the voices' own floor.
//
// "Full load with drive" (one case per drive character): the steady full load
// with the drive at full amount in that character instead of Scream at half;
// set against each other, they give what each character adds to the block.
//
// Further cases: a silent block (no note, effect tails ended) against the
// full-load block; a block in which every voice is stolen while the previous
// notes still release (release and stolen-voice tails overlapping); and the
// resident and heap memory of one prepared instance.
//
// For a stable figure on a shared machine, count instructions instead of
// timing: scripts/profile-full-load runs these cases under callgrind with a
// fixed number of blocks (TESSAVIN_BENCH_BLOCKS).

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
#else
 #define TESSAVIN_COUNT_BEGIN
 #define TESSAVIN_COUNT_END
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numVoices = 16;
    constexpr int numPartials = 50;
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

    enum class Load { steady, moving, plain };

    /** A prepared processor with a load set. */
    std::unique_ptr<TessavinAudioProcessor> makeLoadProcessor (Load load)
    {
        auto processor = std::make_unique<TessavinAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        if (load == Load::plain)
            setPlainLoad (*processor);
        else
            setFullLoad (*processor, load == Load::moving);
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
                const double pitch = juce::MidiMessage::getMidiNoteInHertz (firstNote + v);
                for (int p = 0; p < numPartials; ++p)
                {
                    const double angle = juce::MathConstants<double>::twoPi * pitch * (p + 1) / sampleRate;
                    bank.cosine[p] = 1.0;
                    bank.stepSine[p] = std::sin (angle);
                    bank.stepCosine[p] = std::cos (angle);
                    bank.weightLeft[p] = 0.02 / (p + 1);
                    bank.weightRight[p] = 0.015 / (p + 1);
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

    bool hasAvx2()
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }
 #endif

    void ReferenceKernel::render (float* left, float* right, int numSamples) noexcept
    {
 #if defined(__x86_64__)
        static const bool avx2 = hasAvx2();
        if (avx2)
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
    void setRealTimeCounters (benchmark::State& state, double processSeconds, double referenceSeconds, int blocks)
    {
        const double audioSeconds = (double) blocks * blockSize / sampleRate;
        if (blocks <= 0)
            return;

        state.counters["realTimeFactor"] = processSeconds / audioSeconds;
        if (referenceSeconds > 0.0)
        {
            state.counters["referenceRealTimeFactor"] = referenceSeconds / audioSeconds;
            state.counters["ratio"] = processSeconds / referenceSeconds;
        }
    }

    /** The middle value (the upper one of an even count); 0 for none. Reorders the values. */
    double median (std::vector<double>& values)
    {
        if (values.empty())
            return 0.0;
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    int activeVoices (TessavinAudioProcessor& processor)
    {
        int active = 0;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    /**
        The full load, block after block, with one block of the reference kernel
        after each: both see the same machine load. The spectral envelope of the
        moving variant runs for 9 s; the chord is struck again before it settles.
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
        ReferenceKernel reference;

        juce::AudioBuffer<float> buffer (2, blockSize), referenceBuffer (2, blockSize);
        const auto notesOn = chordOn (firstNote);
        auto midi = notesOn;
        processor->processBlock (buffer, midi);

        constexpr int restartBlocks = 700;   // 7.5 s
        int block = 0;
        double processSeconds = 0.0, referenceSeconds = 0.0;
        std::vector<double> processBlocks, referenceBlocks;
        processBlocks.reserve (1 << 16);
        referenceBlocks.reserve (1 << 16);

        for (auto _ : state)
        {
            midi.clear();
            if (++block % restartBlocks == 0)
            {
                processor->synth.allNotesOff (0, false);
                midi = notesOn;
            }

            const auto start = Clock::now();
            TESSAVIN_COUNT_BEGIN;
            processor->processBlock (buffer, midi);
            TESSAVIN_COUNT_END;
            const auto middle = Clock::now();
            referenceBuffer.clear();
            TESSAVIN_COUNT_BEGIN;
            reference.render (referenceBuffer.getWritePointer (0), referenceBuffer.getWritePointer (1), blockSize);
            TESSAVIN_COUNT_END;
            const auto end = Clock::now();

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::DoNotOptimize (referenceBuffer.getReadPointer (0));
            processSeconds += secondsBetween (start, middle);
            referenceSeconds += secondsBetween (middle, end);
            if (processBlocks.size() < processBlocks.capacity())
            {
                processBlocks.push_back (secondsBetween (start, middle));
                referenceBlocks.push_back (secondsBetween (middle, end));
            }
            state.SetIterationTime (secondsBetween (start, middle));
        }

        setRealTimeCounters (state, processSeconds, referenceSeconds, block);
        const double blockSeconds = blockSize / sampleRate;
        const double processMedian = median (processBlocks), referenceMedian = median (referenceBlocks);
        state.counters["medianRealTimeFactor"] = processMedian / blockSeconds;
        state.counters["medianReferenceRealTimeFactor"] = referenceMedian / blockSeconds;
        if (referenceMedian > 0.0)
            state.counters["medianRatio"] = processMedian / referenceMedian;
        state.counters["activeVoices"] = activeVoices (*processor);
    }

    void fullLoadSteady (benchmark::State& state) { fullLoad (state, Load::steady); }
    void fullLoadMoving (benchmark::State& state) { fullLoad (state, Load::moving); }
    void plainLoad (benchmark::State& state) { fullLoad (state, Load::plain); }

    /** The steady full load with the drive at full amount in the character given (0 Soft .. 5 Scream). */
    void fullLoadWithDrive (benchmark::State& state) { fullLoad (state, Load::steady, (int) state.range (0)); }

    /** The reference kernel alone. */
    void referenceKernel (benchmark::State& state)
    {
        ReferenceKernel reference;
        juce::AudioBuffer<float> buffer (2, blockSize);
        int blocks = 0;
        double seconds = 0.0;

        for (auto _ : state)
        {
            buffer.clear();
            const auto start = Clock::now();
            reference.render (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            const auto end = Clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            seconds += secondsBetween (start, end);
            state.SetIterationTime (secondsBetween (start, end));
            ++blocks;
        }

        state.counters["realTimeFactor"] = seconds / ((double) blocks * blockSize / sampleRate);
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
        withBlocks (benchmark::RegisterBenchmark ("fullLoadWithDrive", fullLoadWithDrive)->DenseRange (0, 5), 3.0);
        withBlocks (benchmark::RegisterBenchmark ("referenceKernel", referenceKernel), 1.0);
        withBlocks (benchmark::RegisterBenchmark ("silenceAfterFullLoad", silenceAfterFullLoad), 1.0);
        withBlocks (benchmark::RegisterBenchmark ("stolenVoiceTails", stolenVoiceTails), 2.0);
        benchmark::RegisterBenchmark ("memoryPerInstance", memoryPerInstance)
            ->Iterations (1)->Unit (benchmark::kMillisecond);
        return true;
    }();
}
