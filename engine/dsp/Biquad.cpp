/*
 * Turns filter settings into the float coefficients that the sections' process methods run on.
 * Each design function limits the frequency, has JUCE design the section in double precision and
 * passes the six raw values through fromRaw. Nothing is kept between calls, and gains are linear
 * factors, so 2.0 is about +6 dB.
 */
#include "engine/dsp/Biquad.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;

    /** Keeps a design frequency inside the range where the bilinear designs are stable. */
    double limitFrequency (double sampleRate, double frequency) noexcept
    {
        // At 48 kHz, 30000 Hz becomes 21600 Hz and 0 Hz becomes 1 Hz.
        return juce::jlimit (1.0, 0.45 * sampleRate, frequency);
    }
}

BiquadCoefficients BiquadCoefficients::fromRaw (const std::array<double, 6>& raw) noexcept
{
    // Must not be zero; process has no a0 term, so it relies on this division.
    const double a0 = raw[3];
    return { (float) (raw[0] / a0), (float) (raw[1] / a0), (float) (raw[2] / a0),
             (float) (raw[4] / a0), (float) (raw[5] / a0) };
}

BiquadCoefficients BiquadCoefficients::lowPass (double sampleRate, double frequency, double q) noexcept
{
    return fromRaw (Design::makeLowPass (sampleRate, limitFrequency (sampleRate, frequency), q));
}

BiquadCoefficients BiquadCoefficients::highPass (double sampleRate, double frequency, double q) noexcept
{
    return fromRaw (Design::makeHighPass (sampleRate, limitFrequency (sampleRate, frequency), q));
}

BiquadCoefficients BiquadCoefficients::peak (double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    // A peak's design divides by sqrt (gain): -100 dB is as deep as a cut goes.
    return fromRaw (Design::makePeakFilter (sampleRate, limitFrequency (sampleRate, frequency), q,
                                            juce::jmax (1.0e-5, gainFactor)));
}

BiquadCoefficients BiquadCoefficients::lowShelf (double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    // A shelf uses the gain's square root without dividing by it, so zero is allowed here; a
    // negative gain has no real root.
    return fromRaw (Design::makeLowShelf (sampleRate, limitFrequency (sampleRate, frequency), q,
                                          juce::jmax (0.0, gainFactor)));
}

BiquadCoefficients BiquadCoefficients::highShelf (double sampleRate, double frequency, double q, double gainFactor) noexcept
{
    // At gain 1 numerator and denominator match, so the signal passes unchanged.
    return fromRaw (Design::makeHighShelf (sampleRate, limitFrequency (sampleRate, frequency), q,
                                           juce::jmax (0.0, gainFactor)));
}
