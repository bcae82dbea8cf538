#pragma once

// The voice drive: the soft clip tanh(k·x / h)·h / tanh(k) of a voice's sum
// (h the sum's full level, 0.22; k = 12·drive²), rendered without audible
// aliasing.
//
// A clip of a sum of partials makes harmonics far above Nyquist, which fold
// back between the note's harmonics. Two standard means keep them out:
//
//  * The curve runs at twice the sample rate. The point between two samples
//    comes from the partials themselves where they lie near Nyquist (the
//    voice turns its upper partials half a step on and sums them again), and
//    from a short interpolator for the partials below (`splitFrequency`),
//    whose images lie far above anything the decimator keeps.
//
//  * For high notes, each 2x output is the curve's mean over the step between
//    two 2x points (first-order antiderivative anti-aliasing): the difference
//    of the curve's antiderivative, ln cosh, over the difference of its input.
//    That takes the harmonics above the 2x rate down by a further 15 to 20 dB.
//    Low notes keep the plain curve, averaged over the same two points (a
//    fixed filter), so both ways share one delay and can be blended.
//
// A linear-phase decimator brings the result back to the sample rate. It is
// made to undo the droop of the two-point mean and of the interpolator, so
// the whole path is flat (within 0.03 dB to 18 kHz) and delays the voice by
// exactly `latency` samples; below the drive's threshold the same path
// passes the sum unshaped, so nothing jumps when the drive moves.
//
// The loops run on whole arrays without branches, so they vectorise; they
// exist once per instruction set, like the partial pass.

namespace VoiceDrive
{
    /** Samples the driven path delays a voice by. */
    constexpr int latency = 8;

    /** Partials at or above this frequency get their midpoints from their oscillators. */
    constexpr double splitFrequency = 12000.0;

    /** The most samples one call covers (a voice's sub-block). */
    constexpr int maxSamples = 32;

    /** Decimator taps, and the 2x outputs of each phase it keeps between calls. */
    constexpr int decimatorTaps = 24;
    constexpr int historyLength = decimatorTaps / 2;

    /**
        Past values a channel keeps, newest last, in arrays of one vector of the
        widest build: a call reloads each as the whole vector it stored.
    */
    constexpr int tailLength = 16;

    /** What one output channel carries from one call to the next (each array's newest entries). */
    struct Channel
    {
        alignas (64) float low[tailLength] {};          ///< the sum below the split (three latest samples)
        alignas (64) float exact[tailLength] {};        ///< the whole sum, two latest samples not yet shaped
        alignas (64) float highMidpoint[tailLength] {}; ///< the upper partials between those samples and the next (two)
        alignas (64) float points[tailLength] {};       ///< 2x points between samples (the last one shaped)
        alignas (64) float shaped[tailLength] {};       ///< the plain curve's value at those points (the last)
        alignas (64) float evenOut[tailLength] {};      ///< shaped 2x points on the samples, twice over (historyLength)
        alignas (64) float oddOut[tailLength] {};       ///< shaped 2x points between them, twice over (historyLength)
    };

    /** One channel's input for a call, normalised (the sum times the voice's normaliser). */
    struct Input
    {
        const float* whole = nullptr;         ///< every partial, per sample
        const float* low = nullptr;           ///< the partials below the split (null: all of them)
        const float* highMidpoint = nullptr;  ///< the partials above it, half a sample later (null: none)
    };

    /** The drive per sample: k = 12·drive² and the scale h / tanh(k), 0 where the drive is off. */
    struct Shape
    {
        const float* gain = nullptr;
        const float* scale = nullptr;
        float headroom = 0.22f;
        /** How much of the mean over each step replaces the plain two-point mean, 0..1 (meanShareForPitch). */
        float meanShare = 0.0f;
    };

    /**
        The share of the mean over each step for a note whose partial 1 sounds
        at `pitch` Hz: none up to C4, all from C6, in between by octaves. The
        mean takes the input for a straight line between two 2x points; for a
        low note, whose many partials crowd the upper spectrum, that would move
        its driven harmonics (by up to −34 dB of the strongest at C4 with 50
        bands), while its aliases at plain 2x already stay low. A high note's
        few partials make harmonics that reach far above the 2x rate: those it
        takes down by 15 to 20 dB.
    */
    float meanShareForPitch (double pitch) noexcept;

    /**
        The inputs of a call from a voice's sums (double): whole = normaliser ×
        sums, and where the voice splits its partials (highSums not null), low =
        normaliser × (sums − highSums) and highMidpoint = normaliser ×
        midpointSums; each sum rounded to float before the product, alike in
        every build.
    */
    void normalise (const double* sums, const double* highSums, const double* midpointSums, const float* normaliser,
                    float* whole, float* low, float* highMidpoint, int n) noexcept;

    /**
        Shapes n samples (n ≤ maxSamples) of one channel through the path:
        out[k] is the driven sum of `latency` samples earlier.
    */
    void process (Channel& channel, const Input& input, const Shape& shape, float* out, int n) noexcept;

    /** One channel's sums of a voice (double, before the normaliser); high null where the voice does not split. */
    struct Sums
    {
        const double* whole = nullptr;
        const double* high = nullptr;       ///< the partials above the split
        const double* midpoint = nullptr;   ///< those partials half a sample later
    };

    /**
        A voice's channels (1 or 2) in one call, from its double sums: as
        normalise and then process for each channel, to the same bit, but a
        whole plain sub-block stays in registers from the sums to the output.
    */
    void processVoice (Channel* channels, const Sums* sums, int channelCount, const float* normaliser,
                       const Shape& shape, float* const* out, int n) noexcept;

    /**
        Sets a channel as if the path had run unshaped over `recent`, the
        channel's last `primeLength` sums (oldest first): used when a voice
        engages the path in the middle of a note.
    */
    constexpr int primeLength = 16;
    void prime (Channel& channel, const float* recent) noexcept;

    /** The curve's mean between two inputs w0 and w1 of tanh, as the vector loops work it out (for tests). */
    float meanOfTanh (float w0, float w1) noexcept;

    /** ln(1 + x) for x in 0..1, as the loops work it out (for tests). */
    float logOnePlus (float x) noexcept;
}
