#pragma once

// The instrument's automatable parameters and the vocabulary shared around them.
//
// The creation order in createParameterLayout() is the order in which hosts
// enumerate the parameters and store automation, so it must never change.
// This file also owns the IDs of the parameter families, the modulation-target
// list (a target's code, ModTargetCode in engine/dsp/ModulationVector.h, is
// its index in that list) and every choice list, so the layout, the engine and
// the editor all read the same texts.

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/dsp/ModulationVector.h"

namespace TessavinIds
{
    constexpr int numBands = 50;
    constexpr int numParameters = 199;
    constexpr int numModTargets = numModTargetCodes;   ///< items of the target lists, one per ModTargetCode
    constexpr int numSyncDivisions = 16;
    constexpr int numLfoShapes = 9;
}

static_assert (modDriveTone + 1 == TessavinIds::numModTargets, "every target needs a code");

/** Builds all 199 parameters in their fixed host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** "harmonic" followed by the band number (1 to 50). */
juce::String makeHarmonicParamId (int bandNumber);

/** ID of an LFO parameter: index 0 is the master LFO ("lfo" + suffix), 1 to 3 are LFOs 2 to 4 ("lfo2" + suffix ...). */
juce::String makeLfoParamId (int lfoIndex, const juce::String& suffix);

/** ID of an envelope parameter: index 0 is envelope 3 ("env3" + suffix), index 1 envelope 4. */
juce::String makeEnvParamId (int envIndex, const juce::String& suffix);

/** The 35 modulation-target names, indexed by ModTargetCode. */
const juce::StringArray& getModTargetNames();

/** The 16 tempo-sync division names of the LFO sync-rate parameters, "4 bars" to "1/32". */
const juce::StringArray& getSyncDivisionNames();

/** The 9 LFO shape names; the engine's shape code is the item index plus 1. */
const juce::StringArray& getLfoShapeNames();

/** Length of one LFO cycle in quarter notes for a sync division; the index is clamped to 0..15. */
double getSyncDivisionQuarterNotes (int divisionIndex);

/** Items of delayMode: "Normal", "Free", "Ping Pong", "Tape". */
const juce::StringArray& getDelayModeNames();

/** Items of delayTime: the 12 note divisions "1/16" to "1/1". */
const juce::StringArray& getDelaySyncNames();

/** Items of reverbMode: "Hall" to "Gated". */
const juce::StringArray& getReverbModeNames();

/** Items of driveCharacter: "Soft" to "Scream". */
const juce::StringArray& getDriveCharacterNames();

/** Default Spectrum A level of a band in percent: 1000 / n rounded half away from zero, divided by 10. */
float getHarmonicDefault (int bandNumber);
