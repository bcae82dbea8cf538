#pragma once

// Measuring a drive's aliasing the way a listener meets it: a steady note,
// its spectrum, and the strongest component that is not a harmonic of the
// note, relative to the strongest harmonic.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace DriveMeasurement
{
    /** FFT length of the measurement: 2^15 samples, 0.68 s at 48 kHz, bins 1.46 Hz apart. */
    constexpr int fftOrder = 15;
    constexpr int fftLength = 1 << fftOrder;

    /** Bins either side of a harmonic that its window's main lobe and skirt cover (4-term Blackman-Harris). */
    constexpr int harmonicHalfWidth = 6;

    inline double blackmanHarris (int i, int length)
    {
        const double x = juce::MathConstants<double>::twoPi * i / (length - 1);
        return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
    }

    /** Magnitude spectrum of fftLength samples of one channel from start, windowed. */
    inline std::vector<float> magnitudes (const juce::AudioBuffer<float>& buffer, int channel, int start)
    {
        jassert (start + fftLength <= buffer.getNumSamples());
        std::vector<float> data (2 * (size_t) fftLength, 0.0f);
        const float* samples = buffer.getReadPointer (channel, start);
        for (int i = 0; i < fftLength; ++i)
            data[(size_t) i] = (float) (samples[i] * blackmanHarris (i, fftLength));

        juce::dsp::FFT fft (fftOrder);
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        data.resize ((size_t) fftLength / 2 + 1);
        return data;
    }

    /** What a spectrum holds: the strongest harmonic, and the strongest other component below a limit. */
    struct Aliasing
    {
        double harmonic = 0.0;   ///< magnitude of the strongest harmonic
        double alias = 0.0;      ///< magnitude of the strongest component that is not a harmonic
        double aliasHz = 0.0;    ///< where that component lies

        /** The alias relative to the harmonic, in dB. */
        double decibels() const { return 20.0 * std::log10 (std::max (alias, 1.0e-30) / std::max (harmonic, 1.0e-30)); }
    };

    /**
        The strongest component below `limitHz` that is not a harmonic of
        `fundamentalHz` (nor 0 Hz), against the strongest harmonic, in fftLength
        samples of one channel from `start`.
    */
    inline Aliasing measureAliasing (const juce::AudioBuffer<float>& buffer, int channel, int start,
                                     double fundamentalHz, double sampleRate, double limitHz = 16000.0)
    {
        const auto spectrum = magnitudes (buffer, channel, start);
        const double binHz = sampleRate / fftLength;

        Aliasing result;
        for (size_t bin = 0; bin < spectrum.size(); ++bin)
        {
            const double hz = (double) bin * binHz;
            const double nearest = std::round (hz / fundamentalHz) * fundamentalHz;
            const bool harmonic = std::abs (hz - nearest) <= harmonicHalfWidth * binHz;

            if (harmonic && nearest > 0.0)
                result.harmonic = std::max (result.harmonic, (double) spectrum[bin]);
            else if (! harmonic && hz < limitHz && spectrum[bin] > result.alias)
            {
                result.alias = spectrum[bin];
                result.aliasHz = hz;
            }
        }
        return result;
    }

    /** The complex amplitude of one frequency over `length` samples from `start` (Hann-windowed DFT). */
    inline std::complex<double> component (const float* samples, int start, int length, double hz, double sampleRate)
    {
        std::complex<double> sum;
        const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
        for (int i = 0; i < length; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            sum += (double) samples[start + i] * window * std::polar (1.0, -w * i);
        }
        return sum;
    }

    /**
        How far `measured` differs from `reference` in the harmonics of
        `fundamentalHz` below `limitHz`: the largest difference of a harmonic's
        complex amplitude, in dB against the strongest harmonic of the
        reference. The two are compared over `length` samples, `measured`
        from `start + delay` (a path's delay), `reference` from `start`.
    */
    inline double harmonicDifference (const juce::AudioBuffer<float>& measured, const juce::AudioBuffer<float>& reference,
                                      int channel, int start, int length, int delay, double fundamentalHz,
                                      double sampleRate, double limitHz)
    {
        double strongest = 0.0, largestDifference = 0.0;
        for (double hz = fundamentalHz; hz < limitHz; hz += fundamentalHz)
        {
            const auto r = component (reference.getReadPointer (channel), start, length, hz, sampleRate);
            const auto m = component (measured.getReadPointer (channel), start + delay, length, hz, sampleRate);
            strongest = std::max (strongest, std::abs (r));
            largestDifference = std::max (largestDifference, std::abs (m - r));
        }
        return 20.0 * std::log10 (std::max (largestDifference, 1.0e-30) / std::max (strongest, 1.0e-30));
    }
}
