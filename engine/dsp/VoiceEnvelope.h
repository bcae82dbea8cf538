#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

/**
    An attack-decay-sustain-release envelope with the exact behaviour of
    juce::ADSR (the same stages, rates and float arithmetic, so the same levels
    sample for sample), that renders a run of samples at once.

    A voice runs four of these every sample. Stepping juce::ADSR costs a call
    through its stage switch per sample; here each stage runs as a tight loop
    of its own, and a sustaining or idle envelope fills the run with its level.
*/
class VoiceEnvelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    VoiceEnvelope() noexcept { recalculateRates(); }

    /** Sets the stage times and sustain level; a stage that no longer applies ends at once. */
    void setParameters (const Parameters& newParameters) noexcept
    {
        parameters = newParameters;
        recalculateRates();
    }

    const Parameters& getParameters() const noexcept { return parameters; }

    /** True in the attack, decay, sustain or release stage. */
    bool isActive() const noexcept { return state != State::idle; }

    /** The rate the stage times are counted in; call before setParameters. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Back to idle at level 0. */
    void reset() noexcept
    {
        envelopeVal = 0.0f;
        state = State::idle;
    }

    /** Starts the attack from the current level (or the first stage that has a time). */
    void noteOn() noexcept
    {
        if (attackRate > 0.0f)
        {
            state = State::attack;
        }
        else if (decayRate > 0.0f)
        {
            envelopeVal = 1.0f;
            state = State::decay;
        }
        else
        {
            envelopeVal = parameters.sustain;
            state = State::sustain;
        }
    }

    /** Starts the release from the current level. */
    void noteOff() noexcept
    {
        if (state == State::idle)
            return;

        if (parameters.release > 0.0f)
        {
            releaseRate = (float) (envelopeVal / (parameters.release * sampleRate));
            state = State::release;
        }
        else
        {
            reset();
        }
    }

    /**
        A sustaining envelope renders its sustain level for every sample: this
        takes that run without writing it out. Returns false (and leaves the
        envelope as it is) in any other stage, where render has to step it.
    */
    bool renderSustain (float& level) noexcept
    {
        if (state != State::sustain)
            return false;

        envelopeVal = parameters.sustain;
        level = envelopeVal;
        return true;
    }

    /** Advances `count` samples as render does (without stopping when idle); returns the last level. */
    float renderLast (int count) noexcept
    {
        float level = 0.0f;
        if (count <= 0 || renderSustain (level))
            return level;

        // The last level written is always the one the envelope is left at.
        renderRun<false> (nullptr, count, false);
        return envelopeVal;
    }

    /**
        Writes the next `count` levels into levels[]. With stopWhenIdle it stops
        after the sample on which the envelope became (or was) idle. Returns the
        samples written.
    */
    int render (float* levels, int count, bool stopWhenIdle) noexcept
    {
        return renderRun<true> (levels, count, stopWhenIdle);
    }

private:
    /**
        What a closed-form run takes from its binade and delta alone, kept for
        the next run: a stage steps by one delta for many sub-blocks, mostly
        within one binade.
    */
    struct RunSteps
    {
        std::uint32_t exponent = 0;     ///< the binade's (0, never a binade's: nothing kept yet)
        std::uint32_t deltaBits = 0;
        bool whole = false;             ///< each addition adds `quantum` (no tie, not too many units)
        double quantum = 0.0, reach = 0.0, low = 0.0;
    };

    /**
        Steps `value` by `delta` from sample k on until `reached` holds for it;
        returns true with k at that sample (not written, value the stepped one),
        or false with k at count. A stage's level moves one way only (adding a
        non-negative rate never lowers it, subtracting one never raises it), so
        when the last step of a run has not reached the bound none before it
        has: a whole run costs one test. A rate of the wrong sign (or not a
        number) tests every sample. The steps are the same float additions, in
        the same order, as stepping one at a time.
    */
    template <bool store, typename Reached>
    static bool stepUntil (float& value, float delta, bool oneWay, Reached reached, float* levels, int& k,
                           int count, RunSteps& kept) noexcept
    {
        // Most runs end without reaching the bound: step the whole run as
        // plain additions and test the last level only (for a stage that
        // moves one way, no earlier one reached it then). Only a run that
        // does reach it steps again below, testing as it goes; the levels it
        // stored are written again. A single step takes the loop below.
        if (oneWay && count - k > 1)
        {
            float w = value;
            if (! stepRunAtOnce<store> (value, delta, levels + k, count - k, w, kept))
            {
                for (int j = k; j < count; ++j)
                {
                    w += delta;
                    if constexpr (store)
                        levels[j] = w;
                }
            }
            if (! reached (w))
            {
                value = w;
                k = count;
                return false;
            }
        }

        // The run that reaches the bound (once per stage), or a stage that may
        // move both ways: one sample and one test at a time.
        float v = value;
        for (int i = k; i < count; ++i)
        {
            v += delta;
            if (reached (v))
            {
                value = v;
                k = i;
                return true;
            }
            if constexpr (store)
                levels[i] = v;
        }
        value = v;
        k = count;
        return false;
    }

    /**
        The levels of n additions of delta to value, value + j·q for j = 1..n,
        without stepping them one after another: within one binade every float
        is a whole multiple of the binade's unit, and adding delta to one rounds
        to the nearest multiple, so each addition adds the same quantum q (delta
        rounded to the unit) unless delta lies halfway between two multiples
        (where ties go to the even one, which alternates). Returns false, with
        nothing written, where the run could leave the binade or meet such a
        tie; the caller then steps. A moving envelope's run of a sub-block
        otherwise waits on a chain of as many additions.
    */
    template <bool store>
    static bool stepRunAtOnce (float value, float delta, float* levels, int n, float& last, RunSteps& kept) noexcept
    {
        std::uint32_t bits, deltaBits;
        std::memcpy (&bits, &value, sizeof (bits));
        std::memcpy (&deltaBits, &delta, sizeof (deltaBits));
        const std::uint32_t exponent = bits >> 23;   // the sign bit set (a negative level) gives more than 254
        if (exponent < 24 || exponent > 253)
            return false;

        if (exponent != kept.exponent || deltaBits != kept.deltaBits)
        {
            kept.exponent = exponent;
            kept.deltaBits = deltaBits;

            // The binade [low, 2·low) and its unit, both powers of two.
            const std::uint32_t lowBits = exponent << 23, unitBits = (exponent - 23) << 23;
            float lowFloat, unitFloat;
            std::memcpy (&lowFloat, &lowBits, sizeof (lowFloat));
            std::memcpy (&unitFloat, &unitBits, sizeof (unitFloat));
            const double unit = unitFloat, d = delta;

            // delta in units (exact: a power of two divides it), rounded to the nearest whole number.
            const double units = (d < 0.0 ? -d : d) / unit;
            const double whole = units < 1073741824.0 ? (double) (long long) units : 0.0;
            const double fraction = units - whole;
            kept.whole = units < 1073741824.0 && fraction != 0.5;
            kept.quantum = (fraction > 0.5 ? whole + 1.0 : whole) * unit * (d < 0.0 ? -1.0 : 1.0);
            kept.reach = (d < 0.0 ? -d : d) + unit;
            kept.low = lowFloat;
        }
        if (! kept.whole)
            return false;
        const double quantum = kept.quantum, reach = kept.reach, low = kept.low;

        // Every level, and every exact sum before its rounding, inside the binade (with a unit to spare).
        const double first = value, end = first + (double) n * quantum;
        const double lowest = (first < end ? first : end) - reach, highest = (first < end ? end : first) + reach;
        if (! (lowest >= low && highest < 2.0 * low))
            return false;

        // The run spans less than the binade, so j·q is a whole multiple of the
        // unit below 2^23 of them, and value + j·q a float of the binade: both
        // exact in float arithmetic.
        if constexpr (store)
        {
            // The step numbers from a table as far as it reaches: converting
            // each from its index cost as much again as the level.
            const float step = (float) quantum;
            const int tabled = std::min (n, (int) stepNumbers.size());
            for (int j = 0; j < tabled; ++j)
                levels[j] = value + stepNumbers[(size_t) j] * step;
            for (int j = tabled; j < n; ++j)
                levels[j] = value + (float) (j + 1) * step;
        }
        last = (float) end;
        return true;
    }

    template <bool store>
    int renderRun (float* levels, int count, bool stopWhenIdle) noexcept
    {
        int k = 0;
        while (k < count)
        {
            switch (state)
            {
                case State::idle:
                    if (stopWhenIdle)
                    {
                        if constexpr (store)
                            levels[k] = 0.0f;
                        return k + 1;
                    }
                    if constexpr (store)
                        std::fill (levels + k, levels + count, 0.0f);
                    return count;

                // Each stage steps a local copy of the level, so the stores to
                // levels[] (which might alias the members, as far as the
                // compiler knows) do not force it through memory every sample.
                case State::attack:
                {
                    float value = envelopeVal;
                    const auto atTop = [] (float x) { return x >= 1.0f; };
                    if (stepUntil<store> (value, attackRate, attackRate >= 0.0f, atTop, levels, k, count, runSteps))
                    {
                        value = 1.0f;
                        if constexpr (store)
                            levels[k] = value;
                        ++k;
                        state = decayRate > 0.0f ? State::decay : State::sustain;
                    }
                    envelopeVal = value;
                    break;
                }

                case State::decay:
                {
                    float value = envelopeVal;
                    const float sustain = parameters.sustain;
                    const auto atSustain = [sustain] (float x) { return x <= sustain; };
                    if (stepUntil<store> (value, -decayRate, decayRate >= 0.0f, atSustain, levels, k, count,
                                         runSteps))
                    {
                        value = sustain;
                        if constexpr (store)
                            levels[k] = value;
                        ++k;
                        state = State::sustain;
                    }
                    envelopeVal = value;
                    break;
                }

                case State::sustain:
                    envelopeVal = parameters.sustain;
                    if constexpr (store)
                        std::fill (levels + k, levels + count, envelopeVal);
                    return count;

                case State::release:
                {
                    float value = envelopeVal;
                    const auto atZero = [] (float x) { return x <= 0.0f; };
                    if (! stepUntil<store> (value, -releaseRate, releaseRate >= 0.0f, atZero, levels, k, count,
                                           runSteps))
                    {
                        envelopeVal = value;
                        break;
                    }

                    reset();
                    if constexpr (store)
                        levels[k] = envelopeVal;
                    ++k;
                    if (stopWhenIdle)
                        return k;
                    break;
                }
            }
        }
        return count;
    }

    void recalculateRates() noexcept
    {
        auto getRate = [] (float distance, float timeInSeconds, double sr)
        {
            return timeInSeconds > 0.0f ? (float) (distance / (timeInSeconds * sr)) : -1.0f;
        };

        attackRate = getRate (1.0f, parameters.attack, sampleRate);
        decayRate = getRate (1.0f - parameters.sustain, parameters.decay, sampleRate);
        releaseRate = getRate (parameters.sustain, parameters.release, sampleRate);

        if ((state == State::attack && attackRate <= 0.0f)
            || (state == State::decay && (decayRate <= 0.0f || envelopeVal <= parameters.sustain))
            || (state == State::release && releaseRate <= 0.0f))
        {
            goToNextState();
        }
    }

    void goToNextState() noexcept
    {
        if (state == State::attack)
            state = decayRate > 0.0f ? State::decay : State::sustain;
        else if (state == State::decay)
            state = State::sustain;
        else if (state == State::release)
            reset();
    }

    /** 1, 2, 3, ...: the step numbers of a closed-form run (see stepRunAtOnce). */
    static constexpr std::array<float, 64> stepNumbers = []
    {
        std::array<float, 64> numbers {};
        for (size_t j = 0; j < numbers.size(); ++j)
            numbers[j] = (float) (j + 1);
        return numbers;
    }();

    enum class State { idle, attack, decay, sustain, release };

    State state = State::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float envelopeVal = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    RunSteps runSteps;
};
