#pragma once

// The vector that modulation adds into, indexed by target code, and the rule
// by which modulation moves a signed depth. The DSP rules read the vector (the
// spectral shape, the morph, the master LFO's depths); the modulation matrix
// above them fills it.

#include <array>
#include <cmath>

/** Modulation-target codes: the index of each target in the parameter layout's list (getModTargetNames). */
enum ModTargetCode : int
{
    modNone = 0,
    modBandLevels,
    modMorph,
    modBands,
    modSlope,
    modCharacter,
    modBulkPosition,
    modBulkWidth,
    modBulkHeight,
    modDetune,
    modChorus,
    modVoiceDrive,
    modStereo,
    modMasterLfoSpeed,
    modMasterLfoDepth,
    modLfo2Depth,
    modLfo3Depth,
    modLfo4Depth,
    modVolume,
    modPan,
    modSpectralEnv,
    modOddEven,
    modTilt,
    modCutoff,
    modResonance,
    modPitch,
    modDelayLevel,
    modDelayTime,
    modDelayFeedback,
    modDelayTone,
    modReverbLevel,
    modReverbDecay,
    modDriveAmount,
    modDriveCrush,
    modDriveTone
};

/** How many target codes there are, "None" included. */
constexpr int numModTargetCodes = modDriveTone + 1;

/** One value per modulation target; entry 0 ("None") is never written. */
using ModulationVector = std::array<float, numModTargetCodes>;

/**
    Moves a signed depth by an amount: its magnitude grows by m (0..1), its sign
    stays (0 counts as positive). Inline: every voice moves a dozen depths by it
    every sub-block.
*/
inline float modulateSignedDepth (float depth, float amount) noexcept
{
    const float sign = depth < -0.001f ? -1.0f : 1.0f;
    const float magnitude = std::abs (depth) + amount;
    return sign * (magnitude < 0.0f ? 0.0f : (magnitude > 1.0f ? 1.0f : magnitude));
}
