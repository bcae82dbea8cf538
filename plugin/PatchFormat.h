#pragma once

// The patch: one sound as a JSON object ({"version": 1, "bank": {...}, ...}),
// the form in which presets are stored. Each sound parameter lives in one of
// 17 sections, named by parameter ID and stored in its own units (a choice as
// its item text, so a preset survives a change in item order); "bank" also
// carries the six band lists and each LFO section its drawn and stepped shape.
//
// Player settings (voice count, quality, master octave, bend range, mod-wheel
// target, pad glide, return and motion) belong to the player, not the sound:
// they have no section and a patch neither stores nor resets them. The pad
// position has no section either, but applying a patch centres it again.
//
// The processor's capturePatch, applyPatch and resetPatchParameters build on
// these helpers; everything here runs on the message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** A value rounded to four decimals, without trailing zeros or point; "0" for zero of either sign. */
juce::String formatPatchNumber (float x);

/** The 50 values of a getter in the patch number form, joined by "," without blanks. */
juce::String joinPatchNumbers (const std::function<float (int)>& getter);

/** The 17 section names, "bank" to "performance", in the order a patch stores them. */
const juce::StringArray& getPatchSectionNames();

/** The section that holds a parameter ID, or an empty string when the patch does not store it. */
juce::String getPatchSectionFor (const juce::String& id);

/** How a patch stores one parameter: a bool, a choice's item text, a whole number, or a number of at most four decimals. */
juce::var patchValueOf (const juce::RangedAudioParameter& parameter);

/**
    Sets a parameter from a stored value, through the host-notifying path and
    without a gesture. A choice is looked up by item text (older item names
    included), else read as an index; a value that is no finite number sets
    the parameter's default.
*/
void setParameterFromPatchValue (juce::RangedAudioParameter& parameter, const juce::var& value);

/** True for "harmonic" followed only by digits (and for "harmonic" alone). */
bool isHarmonicId (const juce::String& id);

/** True for "performX", "performY" and "performZ". */
bool isPadPositionId (const juce::String& id);
