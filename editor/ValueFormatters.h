#pragma once

#include <juce_core/juce_core.h>

#include "editor/EditorCallbacks.h"

// The value texts shown beside a control's name in the message strip
// ("Detune: 35%"). Whole numbers round halves to the even neighbour (12.5
// gives 12, 13.5 gives 14); decimals are fixed-point with a point, whatever
// the locale. A value that is not finite shows as 0.

/** 0.5: "50%". */
juce::String formatPercent (double value);
/** 0.25: "+25%"; -0.1: "-10%"; 0.004: "0%". */
juce::String formatSignedPercent (double value);
/** Exactly 0: "off"; otherwise as formatSignedPercent (0.001: "0%"). */
juce::String formatPercentOrOff (float value);
/** 3: "+3.0 dB"; -1.25: "-1.2 dB"; -0.04: "0.0 dB" (a value that rounds to 0 gets no sign). */
juce::String formatSignedDecibels (double value);
/** 1.5: "x1.50". */
juce::String formatMultiplier (float value);
/** 40: "40 ms"; 0 and below: "Off". */
juce::String formatMillisecondsOrOff (double value);
/** Seconds as milliseconds: 0.25: "250 ms"; only a value that rounds to 0 is "Off" (-0.01: "-10 ms"). */
juce::String formatSecondsAsMillisecondsOrOff (double value);
/** 0.5: "0.50". */
juce::String formatTwoDecimals (double value);
/** 12: "band 12.0". */
juce::String formatBandNumber (double value);
/** 13.5: "13.5 bands". */
juce::String formatBandCount (double value);
/** 2: "+2"; -1: "-1". */
juce::String formatSignedWhole (double value);
/** 0.25: "A 75% : B 25%". */
juce::String formatMorphBalance (double value);

/**
    The formatter of a choice parameter shown on a dial: the value rounded to
    an item index (clamped to the list) gives that item's text; with a unit,
    the text, a blank and the unit, plural unless the text is "1" ("1
    semitone", "12 semitones"). An empty list gives an empty text.
*/
ValueFormatter formatChoiceItem (juce::StringArray itemTexts, juce::String unit);
