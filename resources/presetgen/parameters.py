"""The sound parameters a patch stores, section by section, as the instrument defines them.

Each entry: parameter ID -> (kind, minimum or items, maximum, step, default).
Kinds: "float" (snapped to its step from the minimum; step 0 = continuous),
"int", "bool" and "choice" (stored as the item's text). Sections and the
order inside them follow the order in which the instrument creates its
parameters, which is the order a captured patch uses.
"""

MOD_TARGETS = [
    "None", "Band Levels", "Morph", "Bands", "Slope", "Character", "Bulk Position", "Bulk Width",
    "Bulk Height", "Detune", "Chorus", "Voice Drive", "Stereo", "Master LFO Speed", "Master LFO Depth",
    "LFO 2 Depth", "LFO 3 Depth", "LFO 4 Depth", "Volume", "Pan", "Spectral Env", "Odd/Even", "Tilt",
    "Cutoff", "Resonance", "Pitch", "Delay Level", "Delay Time", "Delay Feedback", "Delay Tone",
    "Reverb Level", "Reverb Decay", "Drive Amount", "Drive Crush", "Drive Tone",
]

SYNC_DIVISIONS = [
    "4 bars", "2 bars", "1/1", "1/2", "1/2.", "1/2T", "1/4", "1/4.", "1/4T",
    "1/8", "1/8.", "1/8T", "1/16", "1/16.", "1/16T", "1/32",
]

LFO_SHAPES = ["Sine", "Triangle", "Saw", "Square", "Random", "S&H", "Drawn", "Stepped", "Ramped"]

DELAY_MODES = ["Normal", "Free", "Ping Pong", "Tape"]
DELAY_TIMES = ["1/16", "1/16.", "1/16T", "1/8", "1/8.", "1/8T", "1/4", "1/4.", "1/4T", "1/2", "1/2.", "1/1"]
REVERB_MODES = ["Hall", "Room", "Plate", "Bright", "Shimmer", "Ducked", "Gated"]
DRIVE_CHARACTERS = ["Soft", "Growl", "Fold", "Fuzz", "Roar", "Scream"]


def _time(default):
    return ("float", 0.001, 5.0, 0.001, default)


def _lfo_section(prefix):
    section = {
        prefix + "Waveform": ("choice", LFO_SHAPES, None, None, "Sine"),
        prefix + "Steps": ("int", 2, 16, 1, 8),
        prefix + "Speed": ("float", 0.05, 10.0, 0.005, 1.0),
        prefix + "Sync": ("bool", None, None, None, False),
        prefix + "Division": ("choice", SYNC_DIVISIONS, None, None, "1/4"),
        prefix + "Mode": ("choice", ["Shared", "Per note"], None, None, "Shared"),
    }
    for k in (1, 2, 3):
        section[prefix + "Target%d" % k] = ("choice", MOD_TARGETS, None, None, "None")
        section[prefix + "Depth%d" % k] = ("float", -1.0, 1.0, 0.01, 0.0)
    return section


def _env_section(prefix):
    section = {
        prefix + "Attack": _time(0.01),
        prefix + "Decay": _time(0.5),
        prefix + "Sustain": ("float", 0.0, 1.0, 0.001, 0.0),
        prefix + "Release": _time(0.3),
    }
    for k in (1, 2, 3):
        section[prefix + "Target%d" % k] = ("choice", MOD_TARGETS, None, None, "None")
        section[prefix + "Depth%d" % k] = ("float", -1.0, 1.0, 0.01, 0.0)
    return section


def _axis(axis, target, depth, second):
    section = {
        "perform%sTarget" % axis: ("choice", MOD_TARGETS, None, None, target),
        "perform%sDepth" % axis: ("float", -1.0, 1.0, 0.0, depth),
    }
    if second:
        section["perform%sTarget2" % axis] = ("choice", MOD_TARGETS, None, None, "None")
        section["perform%sDepth2" % axis] = ("float", -1.0, 1.0, 0.0, 0.5)
    return section


SECTIONS = {
    "bank": {
        "morph": ("float", 0.0, 1.0, 0.001, 0.0),
        "bandCount": ("float", 1.0, 50.0, 0.01, 50.0),
        "bulkMode": ("choice", ["Relative", "Free"], None, None, "Relative"),
        "spectralSlope": ("float", 0.0, 24.0, 0.1, 12.0),
        "spectralBulk": ("float", 0.0, 1.0, 0.001, 0.0),
        "spectralBulkPosition": ("float", 0.0, 50.0, 0.1, 10.0),
        "spectralBulkWidth": ("float", 0.5, 12.0, 0.1, 2.0),
    },
    "voice": {
        "character": ("float", 0.0, 1.0, 0.001, 0.0),
        "voiceDrive": ("float", 0.0, 1.0, 0.001, 0.0),
        "octave": ("int", -2, 2, 1, 0),
        "mono": ("bool", None, None, None, False),
        "glide": ("float", 0.0, 1.0, 0.001, 0.0),
        "detune": ("float", 0.0, 25.0, 0.1, 0.0),
        "chorus": ("float", 0.0, 25.0, 0.1, 0.0),
        "stereoSpread": ("float", 0.0, 1.0, 0.001, 0.0),
    },
    "ampEnv": {
        "attack": _time(0.01),
        "decay": _time(0.2),
        "sustain": ("float", 0.0, 1.0, 0.001, 0.8),
        "release": _time(0.35),
        "ampVelocity": ("float", 0.0, 1.0, 0.001, 1.0),
        "ampVolume": ("float", 0.0, 1.0, 0.001, 1.0),
        "ampPan": ("float", -1.0, 1.0, 0.001, 0.0),
    },
    "spectralEnv": {
        "filterAttack": _time(0.01),
        "filterDecay": _time(1.0),
        "filterSustain": ("float", 0.0, 1.0, 0.001, 0.3),
        "filterRelease": _time(0.5),
        "spectralBandsAmount": ("float", -50.0, 50.0, 0.1, 0.0),
        "spectralSlopeAmount": ("float", -24.0, 24.0, 0.1, 0.0),
        "spectralBulkPositionAmount": ("float", -50.0, 50.0, 0.1, 0.0),
        "spectralBulkWidthAmount": ("float", -12.0, 12.0, 0.1, 0.0),
        "spectralBulkHeightAmount": ("float", -1.0, 1.0, 0.001, 0.0),
        "spectralEnvAmount": ("float", 0.0, 1.0, 0.001, 1.0),
    },
    "masterLfo": {
        "lfoWaveform": ("choice", LFO_SHAPES, None, None, "Sine"),
        "lfoSteps": ("int", 2, 16, 1, 8),
        "lfoSpeed": ("float", 0.05, 10.0, 0.005, 1.0),
        "lfoDepthA": ("float", -1.0, 1.0, 0.01, 1.0),
        "lfoDepthB": ("float", -1.0, 1.0, 0.01, 1.0),
        "lfoMorph": ("float", 0.0, 1.0, 0.01, 0.0),
        "lfoSync": ("bool", None, None, None, False),
        "lfoDivision": ("choice", SYNC_DIVISIONS, None, None, "1/4"),
    },
    "lfo2": _lfo_section("lfo2"),
    "lfo3": _lfo_section("lfo3"),
    "lfo4": _lfo_section("lfo4"),
    "env3": _env_section("env3"),
    "env4": _env_section("env4"),
    "delay": {
        "delayMode": ("choice", DELAY_MODES, None, None, "Normal"),
        "delayTime": ("choice", DELAY_TIMES, None, None, "1/8."),
        "delayFree": ("float", 5.0, 2000.0, 1.0, 350.0),
        "delayFeedback": ("float", 0.0, 1.0, 0.01, 0.4),
        "delayTone": ("float", 0.0, 1.0, 0.01, 0.75),
        "delayLevel": ("float", 0.0, 1.0, 0.01, 0.0),
    },
    "reverb": {
        "reverbMode": ("choice", REVERB_MODES, None, None, "Hall"),
        "reverbSize": ("float", 0.0, 1.0, 0.01, 0.5),
        "reverbDecay": ("float", 0.0, 1.0, 0.01, 0.5),
        "reverbPreDelay": ("float", 0.0, 200.0, 1.0, 0.0),
        "reverbWidth": ("float", 0.0, 1.0, 0.01, 1.0),
        "reverbShimmer": ("float", 0.0, 1.0, 0.01, 0.5),
        "reverbDuck": ("float", 0.0, 1.0, 0.01, 0.5),
        "reverbGate": ("float", 20.0, 500.0, 1.0, 150.0),
        "reverbLevel": ("float", 0.0, 1.0, 0.01, 0.0),
    },
    "drive": {
        "driveCharacter": ("choice", DRIVE_CHARACTERS, None, None, "Soft"),
        "driveAmount": ("float", 0.0, 1.0, 0.01, 0.0),
        "driveCrush": ("float", 0.0, 1.0, 0.01, 0.0),
        "driveTone": ("float", 0.0, 1.0, 0.01, 1.0),
        "driveMix": ("float", 0.0, 1.0, 0.01, 0.8),
    },
    "comp": {
        "compAmount": ("float", 0.0, 1.0, 0.01, 0.0),
        "compAttack": ("float", 0.5, 100.0, 0.1, 10.0),
        "compRelease": ("float", 20.0, 1000.0, 1.0, 100.0),
        "compMix": ("float", 0.0, 1.0, 0.01, 1.0),
    },
    "eq": {
        "eqLowGain": ("float", -15.0, 15.0, 0.1, 0.0),
        "eqMidFreq": ("float", 200.0, 8000.0, 1.0, 1000.0),
        "eqMidGain": ("float", -15.0, 15.0, 0.1, 0.0),
        "eqHighFreq": ("float", 1000.0, 18000.0, 1.0, 8000.0),
        "eqHighGain": ("float", -15.0, 15.0, 0.1, 0.0),
        "eqHighCut": ("float", 1000.0, 20000.0, 1.0, 20000.0),
    },
    "output": {
        "masterVolume": ("float", -24.0, 6.0, 0.1, 0.0),
    },
    "performance": dict(
        list(_axis("X", "Master LFO Speed", 0.5, True).items())
        + list(_axis("Y", "Odd/Even", 1.0, True).items())
        + list(_axis("Z", "None", 0.5, False).items())
        + [("performZVelocity", ("float", 0.0, 1.0, 0.01, 0.0))]
    ),
}

SECTION_ORDER = list(SECTIONS.keys())

SECTION_OF = {pid: name for name, params in SECTIONS.items() for pid in params}


def snap(pid, value):
    """A value as the parameter stores it: clamped, snapped to its step, as int/bool/item text."""
    kind, lo, hi, step, _ = SECTIONS[SECTION_OF[pid]][pid]
    if kind == "bool":
        return bool(value)
    if kind == "choice":
        if value not in lo:
            raise ValueError("%s: %r is no item of %r" % (pid, value, lo))
        return value
    if kind == "int":
        v = int(round(value))
        if not lo <= v <= hi:
            raise ValueError("%s: %r outside %r..%r" % (pid, value, lo, hi))
        return v
    if not lo - 1e-9 <= value <= hi + 1e-9:
        raise ValueError("%s: %r outside %r..%r" % (pid, value, lo, hi))
    if step:
        value = lo + step * round((value - lo) / step)
    value = min(hi, max(lo, value))
    value = round(value, 4)
    return int(value) if value == int(value) else value


def default_of(pid):
    return SECTIONS[SECTION_OF[pid]][pid][4]
