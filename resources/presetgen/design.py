"""Building blocks for factory sounds: spectra, per-band modulation lists, LFO shapes and the preset builder.

A spectrum is a list of 50 levels 0..1, one per band (band n sounds at n times
the note's frequency). The per-band lists follow the instrument's band
arrays: master-LFO depth (-1..1), phase (cycles 0..1), rate offset (octaves
-1..1) and spectral-envelope depth (0..1).
"""

import hashlib
import math
import random

from parameters import SECTIONS, SECTION_OF, SECTION_ORDER, snap, default_of

BANDS = 50
NUMBERS = range(1, BANDS + 1)


# ----------------------------------------------------------------------------
# Spectra

def harmonic(fn):
    """A spectrum from a function of the band number."""
    return [max(0.0, float(fn(n))) for n in NUMBERS]


def saw(power=1.0, top=BANDS):
    """All harmonics falling as 1/n^power: the brighter the lower the power."""
    return harmonic(lambda n: n ** -power if n <= top else 0.0)


def odd(power=1.0, top=BANDS, even=0.0):
    """Odd harmonics (hollow, square- or clarinet-like); `even` lets a share of the even ones through."""
    return harmonic(lambda n: (1.0 if n % 2 else even) * n ** -power if n <= top else 0.0)


def pulse(width, power=1.0, top=BANDS):
    """A pulse of the given duty cycle: its comb of notches makes the nasal, reedy colours."""
    return harmonic(lambda n: abs(math.sin(math.pi * n * width)) * n ** -power if n <= top else 0.0)


def plucked(position, power=1.0, top=BANDS):
    """A string plucked at a fraction of its length: harmonics near multiples of 1/position vanish."""
    return harmonic(lambda n: abs(math.sin(math.pi * n * position)) / (n ** power) if n <= top else 0.0)


def partials(levels):
    """Only the listed bands, {band: level}."""
    return [float(levels.get(n, 0.0)) for n in NUMBERS]


def drawbars(stops, foot_of_band=None):
    """Organ registration: {band: drawbar 0..8}, each drawbar step worth 3 dB as on a tonewheel organ."""
    return partials({band: (0.0 if level <= 0 else 10 ** ((level - 8) * 3 / 20)) for band, level in stops.items()})


def formant(spectrum, centre, width, gain):
    """Raises (gain > 0) or cuts (-1 < gain < 0) the bands around a centre band."""
    return [v * max(0.0, 1.0 + gain * math.exp(-((n - centre) / width) ** 2)) for v, n in zip(spectrum, NUMBERS)]


def tilt(spectrum, db_per_octave):
    """Brighter (positive) or darker (negative) by a slope per octave above the fundamental."""
    return [v * 10 ** (db_per_octave * math.log2(n) / 20) for v, n in zip(spectrum, NUMBERS)]


def lowpass(spectrum, cutoff, order=2.0):
    """A smooth roll-off above a band number."""
    return [v / (1.0 + (n / cutoff) ** (2 * order)) ** 0.5 for v, n in zip(spectrum, NUMBERS)]


def highpass(spectrum, cutoff, order=1.0):
    """Thins the lowest bands below a band number."""
    return [v / (1.0 + (cutoff / n) ** (2 * order)) ** 0.5 for v, n in zip(spectrum, NUMBERS)]


def scale(spectrum, factors):
    """Multiplies band by band, {band: factor} or a list."""
    if isinstance(factors, dict):
        return [v * factors.get(n, 1.0) for v, n in zip(spectrum, NUMBERS)]
    return [v * f for v, f in zip(spectrum, factors)]


def mix(*weighted):
    """Sum of (weight, spectrum) pairs."""
    out = [0.0] * BANDS
    for weight, spectrum in weighted:
        out = [o + weight * v for o, v in zip(out, spectrum)]
    return out


def roughen(spectrum, seed, amount):
    """Uneven band levels, as in a sampled acoustic source: each band moved by up to +-amount (0..1)."""
    rng = random.Random(seed)
    return [v * max(0.0, 1.0 + amount * (2.0 * rng.random() - 1.0)) for v in spectrum]


def only_up_to(spectrum, top):
    return [v if n <= top else 0.0 for v, n in zip(spectrum, NUMBERS)]


def normalised(spectrum):
    peak = max(spectrum)
    return [v / peak for v in spectrum] if peak > 0 else list(spectrum)


# ----------------------------------------------------------------------------
# Per-band lists

def ramp(start, end, power=1.0):
    """From `start` at band 1 to `end` at band 50."""
    return [start + (end - start) * ((n - 1) / (BANDS - 1)) ** power for n in NUMBERS]


def constant(value):
    return [float(value)] * BANDS


def alternating(odd_value, even_value):
    return [odd_value if n % 2 else even_value for n in NUMBERS]


def by_band(fn):
    return [float(fn(n)) for n in NUMBERS]


def travelling(cycles, offset=0.0):
    """Phases that advance across the spectrum: the master LFO then rolls through the bands as a wave."""
    return [((n - 1) * cycles / BANDS + offset) % 1.0 for n in NUMBERS]


def scattered(seed, low, high):
    rng = random.Random(seed)
    return [low + (high - low) * rng.random() for _ in NUMBERS]


def masked(values, spectrum, floor=1e-4):
    """Zero where the spectrum is silent, so the band views show only what sounds."""
    return [v if s > floor else 0.0 for v, s in zip(values, spectrum)]


# ----------------------------------------------------------------------------
# LFO shapes

def drawn(fn):
    """128 drawn points from a function of the phase 0..1 (values -1..1)."""
    return [max(-1.0, min(1.0, fn(i / 128.0))) for i in range(128)]


def stepped(values):
    """16 steps, -1..1 (a shorter list repeats)."""
    return [max(-1.0, min(1.0, float(values[i % len(values)]))) for i in range(16)]


# ----------------------------------------------------------------------------
# Numbers as the instrument writes them

def patch_number(x):
    """Rounded to four decimals (halves away from zero), trailing zeros and point removed, "0" for zero."""
    r = math.floor(abs(x) * 10000.0 + 0.5) / 10000.0
    if r < 0.00005:
        return "0"
    text = ("%.4f" % r).rstrip("0").rstrip(".")
    return ("-" + text) if x < 0 else text


def band_list(values):
    assert len(values) == BANDS
    return ",".join(patch_number(v) for v in values)


def shape_list(values):
    return ",".join("%.5f" % (0.0 if abs(v) < 0.000005 else v) for v in values)


def preset_id(full_name):
    """A stable id made from the name, so a recipe keeps its id however its sound is changed."""
    return hashlib.sha1(("Tessavin factory preset " + full_name).encode("utf-8")).hexdigest()[:8]


# ----------------------------------------------------------------------------
# The builder

BAND_DEFAULTS = {
    "lfoPositions": constant(0.0),
    "lfoSpeeds": constant(0.0),
    "envDepths": constant(1.0),
}

LFO_SECTIONS = ["masterLfo", "lfo2", "lfo3", "lfo4"]


class Preset:
    """One factory sound. Every method sets a group of parameters and returns the preset for chaining."""

    def __init__(self, category, name, idea, fixed_id=None):
        self.category = category
        self.name = name
        self.full_name = "(%s) - %s" % (category, name)
        self.idea = idea
        self.id = fixed_id or preset_id(self.full_name)
        self.values = {}
        self.levels = None
        self.levels_b = None
        # No band moves unless a recipe says so: the default depths (1/n) would
        # make every sound tremble at 1 Hz.
        self.lfo_depths = constant(0.0)
        self.lfo_positions = BAND_DEFAULTS["lfoPositions"]
        self.lfo_speeds = BAND_DEFAULTS["lfoSpeeds"]
        self.env_depths = BAND_DEFAULTS["envDepths"]
        self.shapes = {}
        self.has_pad = False

    # -- generic --------------------------------------------------------------
    def set(self, **values):
        for pid, value in values.items():
            if pid not in SECTION_OF:
                raise KeyError("%s: unknown parameter %s" % (self.full_name, pid))
            self.values[pid] = value
        return self

    # -- bank -------------------------------------------------------------------
    def spectrum(self, a, b=None, morph=None):
        """Spectrum A (and B, 0..1 each, scaled so the loudest band is full)."""
        self.levels = normalised(a)
        self.levels_b = normalised(b) if b is not None else None
        if morph is not None:
            self.set(morph=morph)
        return self

    def shape(self, bands=None, slope=None, bulk=None, position=None, width=None, free=False):
        """Band count, roll-off slope and the formant ("bulk"): height, centre band and width."""
        for pid, v in (("bandCount", bands), ("spectralSlope", slope), ("spectralBulk", bulk),
                       ("spectralBulkPosition", position), ("spectralBulkWidth", width)):
            if v is not None:
                self.values[pid] = v
        if free:
            self.values["bulkMode"] = "Free"
        return self

    def env_depth(self, values):
        self.env_depths = values
        return self

    # -- voice ------------------------------------------------------------------
    def voice(self, **values):
        return self.set(**values)

    # -- envelopes --------------------------------------------------------------
    def amp(self, attack, decay, sustain, release, velocity=None, volume=None, pan=None):
        self.set(attack=attack, decay=decay, sustain=sustain, release=release)
        if velocity is not None:
            self.set(ampVelocity=velocity)
        if volume is not None:
            self.set(ampVolume=volume)
        if pan is not None:
            self.set(ampPan=pan)
        return self

    def spectral(self, attack, decay, sustain, release, bands=0.0, slope=0.0, position=0.0,
                 width=0.0, height=0.0, amount=None):
        """The spectral envelope and how far it moves the band count, slope and formant."""
        self.set(filterAttack=attack, filterDecay=decay, filterSustain=sustain, filterRelease=release,
                 spectralBandsAmount=bands, spectralSlopeAmount=slope, spectralBulkPositionAmount=position,
                 spectralBulkWidthAmount=width, spectralBulkHeightAmount=height)
        if amount is not None:
            self.set(spectralEnvAmount=amount)
        return self

    # -- LFOs -------------------------------------------------------------------
    def master_lfo(self, shape="Sine", speed=None, division=None, depth_a=1.0, depth_b=None, morph=0.0,
                   steps=None, depths=None, positions=None, speeds=None):
        """The master LFO and the per-band lists through which it moves each band's level."""
        self.set(lfoWaveform=shape, lfoDepthA=depth_a, lfoDepthB=depth_a if depth_b is None else depth_b,
                 lfoMorph=morph)
        if speed is not None:
            self.set(lfoSpeed=speed)
        if division is not None:
            self.set(lfoSync=True, lfoDivision=division)
        if steps is not None:
            self.set(lfoSteps=steps)
        if depths is not None:
            self.lfo_depths = depths
        if positions is not None:
            self.lfo_positions = positions
        if speeds is not None:
            self.lfo_speeds = speeds
        return self

    def lfo(self, number, shape="Sine", speed=None, division=None, per_note=False, steps=None, routes=()):
        """LFO 2, 3 or 4 with up to three (target, depth) routes."""
        p = "lfo%d" % number
        self.set(**{p + "Waveform": shape, p + "Mode": "Per note" if per_note else "Shared"})
        if speed is not None:
            self.set(**{p + "Speed": speed})
        if division is not None:
            self.set(**{p + "Sync": True, p + "Division": division})
        if steps is not None:
            self.set(**{p + "Steps": steps})
        self._routes(p, routes)
        return self

    def env(self, number, attack, decay, sustain, release, routes=()):
        """Envelope 3 or 4 with up to three (target, depth) routes."""
        p = "env%d" % number
        self.set(**{p + "Attack": attack, p + "Decay": decay, p + "Sustain": sustain, p + "Release": release})
        self._routes(p, routes)
        return self

    def _routes(self, prefix, routes):
        assert len(routes) <= 3, self.full_name
        for k, (target, depth) in enumerate(routes, start=1):
            self.set(**{prefix + "Target%d" % k: target, prefix + "Depth%d" % k: depth})

    def drawn_shape(self, lfo_section, points):
        self.shapes[(lfo_section, "drawnShape")] = points
        return self

    def stepped_shape(self, lfo_section, steps):
        self.shapes[(lfo_section, "steppedShape")] = steps
        return self

    # -- effects ----------------------------------------------------------------
    def delay(self, level, time="1/8.", feedback=0.4, tone=0.75, mode="Normal", free=None):
        self.set(delayLevel=level, delayTime=time, delayFeedback=feedback, delayTone=tone, delayMode=mode)
        if free is not None:
            self.set(delayFree=free)
        return self

    def reverb(self, level, mode="Hall", size=0.5, decay=0.5, predelay=0, width=1.0, shimmer=None,
               duck=None, gate=None):
        self.set(reverbLevel=level, reverbMode=mode, reverbSize=size, reverbDecay=decay,
                 reverbPreDelay=predelay, reverbWidth=width)
        if shimmer is not None:
            self.set(reverbShimmer=shimmer)
        if duck is not None:
            self.set(reverbDuck=duck)
        if gate is not None:
            self.set(reverbGate=gate)
        return self

    def drive(self, amount, character="Soft", crush=0.0, tone=1.0, mix=0.8):
        return self.set(driveAmount=amount, driveCharacter=character, driveCrush=crush, driveTone=tone,
                        driveMix=mix)

    def comp(self, amount, attack=10.0, release=100.0, mix=1.0):
        return self.set(compAmount=amount, compAttack=attack, compRelease=release, compMix=mix)

    def eq(self, low=0.0, mid=(1000.0, 0.0), high=(8000.0, 0.0), cut=20000.0):
        return self.set(eqLowGain=low, eqMidFreq=mid[0], eqMidGain=mid[1], eqHighFreq=high[0],
                        eqHighGain=high[1], eqHighCut=cut)

    def volume(self, db):
        return self.set(masterVolume=db)

    # -- performance ------------------------------------------------------------
    def pad(self, x, y, z=("None", 0.5), x2=None, y2=None, z_velocity=0.0):
        """What the pad's X and Y axes and the Z bar (the mod wheel by default) move: (target, depth) each."""
        self.set(performXTarget=x[0], performXDepth=x[1], performYTarget=y[0], performYDepth=y[1],
                 performZTarget=z[0], performZDepth=z[1], performZVelocity=z_velocity)
        if x2 is not None:
            self.set(performXTarget2=x2[0], performXDepth2=x2[1])
        if y2 is not None:
            self.set(performYTarget2=y2[0], performYDepth2=y2[1])
        self.has_pad = True
        return self

    # -- output -----------------------------------------------------------------
    def to_json_object(self):
        if self.levels is None:
            raise ValueError(self.full_name + ": no spectrum")
        if not self.has_pad:
            raise ValueError(self.full_name + ": the pad is not assigned")

        obj = {"id": self.id, "name": self.full_name, "description": self.idea, "version": 1}
        sections = {name: {} for name in SECTION_ORDER}

        for pid in [p for name in SECTION_ORDER for p in SECTIONS[name]]:
            if pid in self.values:
                value = snap(pid, self.values[pid])
                if value != snap(pid, default_of(pid)):
                    sections[SECTION_OF[pid]][pid] = value

        bank = sections["bank"]
        bank["levels"] = band_list([round(100.0 * v, 1) for v in self.levels])
        if self.levels_b is not None:
            bank["levelsB"] = band_list(self.levels_b)
        bank["lfoDepths"] = band_list(self.lfo_depths)
        for key, values in (("lfoPositions", self.lfo_positions), ("lfoSpeeds", self.lfo_speeds),
                            ("envDepths", self.env_depths)):
            if band_list(values) != band_list(BAND_DEFAULTS[key]):
                bank[key] = band_list(values)

        for (section, key), values in sorted(self.shapes.items()):
            count = 128 if key == "drawnShape" else 16
            assert len(values) == count, self.full_name
            sections[section][key] = shape_list(values)

        for name in SECTION_ORDER:
            if sections[name]:
                obj[name] = sections[name]
        return obj
