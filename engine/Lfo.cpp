#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

double TessavinAudioProcessor::getLfoRateHz (int lfo) const
{
    return (double) load (bound.lfo[(size_t) juce::jlimit (0, 3, lfo)].speed);
}

// The LFO shapes arrive with the LFO work; until then every LFO rests at 0.
float TessavinAudioProcessor::getLfoValue (int, int, double, int) const noexcept
{
    return 0.0f;
}

float TessavinAudioProcessor::getBandLfoValue (int band, int sampleIndex) const noexcept
{
    const auto b = (size_t) band;
    return getLfoValue (0, masterLfoShape, bandLfoStart[b] + (double) sampleIndex * bandLfoStep[b], band);
}

const float* TessavinAudioProcessor::getBandLfoRow (int band) noexcept
{
    // One row per band and block, filled by the first voice that needs it, so
    // sixteen voices cost one LFO evaluation per band and sample between them.
    if ((unsigned) band >= (unsigned) TessavinIds::numBands || blockLength > bandLfoCache.getNumSamples())
        return nullptr;

    float* row = bandLfoCache.getWritePointer (band);
    auto& cached = bandLfoCached[(size_t) band];

    if (! cached)
    {
        for (int i = 0; i < blockLength; ++i)
            row[i] = getBandLfoValue (band, i);
        cached = true;
    }
    return row;
}

float TessavinAudioProcessor::getMasterLfoBlockValue (int sampleIndex) const noexcept
{
    const double phase = masterLfoPhase + (double) sampleIndex * masterLfoRate / currentSampleRate;
    return getLfoValue (0, masterLfoShape, phase, 0);
}

void TessavinAudioProcessor::prepareMasterLfoBlockData (int numSamples) noexcept
{
    blockLength = numSamples;
    masterLfoShape = loadInt (bound.lfo[0].waveform, 0, TessavinIds::numLfoShapes - 1) + 1;
    masterLfoValue.exchange (getLfoValue (0, masterLfoShape, masterLfoPhase, 0));
    bandLfoCached.fill (false);

    const double increment = masterLfoRate / (currentSampleRate > 0.0 ? currentSampleRate : 44100.0);

    for (size_t band = 0; band < (size_t) TessavinIds::numBands; ++band)
    {
        const float position = bandLfoPosition[band].load();
        const float ratio = bandLfoSpeedRatio[band].load();
        bandLfoStart[band] = (double) position + bandLfoPhases[band].load();
        bandLfoStep[band] = increment * (double) ratio;
        blockBandLfoPosition[band] = position;
        blockBandLfoSpeedRatio[band] = ratio;
        blockBandLfoDepth[band] = bandLfoDepth[band].load();
        blockBandSpectralDepth[band] = bandSpectralDepth[band].load();
    }
}
