"""Start, Empty, Bass and Pad recipes."""

import math

from design import (Preset, alternating, by_band, constant, drawn, formant, harmonic, highpass, lowpass,
                    masked, mix, odd, partials, plucked, ramp, roughen, saw, scale, scattered, stepped, tilt,
                    travelling)


def start_and_empty():
    presets = []

    # The first sound anyone hears: a dark, slowly breathing drone-pad. The
    # master LFO rolls through the bands as a wave (phases advance across the
    # spectrum, depths grow towards the top), so the colour turns over every
    # eleven seconds while the low bands hold the floor. The pad morphs to a
    # hollow, vowel-like Spectrum B (X), opens the cutoff (Y) and lets a
    # formant rise out of it (Z).
    a = lowpass(tilt(saw(0.85), -1.5), 16, 2.0)
    a = scale(a, {1: 0.85, 2: 1.1, 3: 0.9})
    b = formant(odd(0.9, even=0.25), 7, 2.5, 1.6)
    p = Preset("Start", "Deep and Brooding",
               "Dark breathing drone-pad: a slow wave rolls up through the bands. "
               "X morphs to a hollow vowel, Y opens the cutoff, Z (mod wheel) raises a formant.",
               "7d37f710")
    p.spectrum(a, lowpass(b, 20, 2.0))
    p.shape(bands=22, slope=10, bulk=0.0, position=7, width=3.0)
    p.voice(detune=3.0, chorus=6.5, stereoSpread=0.6, character=0.08)
    p.amp(0.5, 2.5, 0.85, 3.0, velocity=0.5)
    p.spectral(2.8, 4.0, 0.55, 3.0, bands=10.0, slope=4.0)
    p.master_lfo("Sine", speed=0.09, depth_a=0.8, depth_b=0.6,
                 depths=masked(ramp(0.08, 0.7, 0.8), a),
                 positions=travelling(1.0),
                 speeds=by_band(lambda n: 0.12 * math.sin(n * 0.9)))
    p.lfo(2, "Triangle", speed=0.07, routes=[("Pan", 0.25)])
    p.lfo(3, "Random", speed=0.11, per_note=True, routes=[("Tilt", 0.3), ("Bulk Position", 0.04)])
    p.reverb(0.32, "Hall", size=0.82, decay=0.72, predelay=28)
    p.eq(low=2.0, high=(6500.0, -1.5), cut=11000.0)
    p.pad(x=("Morph", 1.0), y=("Cutoff", 0.45), z=("Bulk Height", 0.55))
    presets.append(p)

    # A single sine on band 1 and nothing that moves: the blank page.
    p = Preset("Empty", "Sine", "One sine on band 1, nothing moving: the blank page for building a sound.",
               "9e65f3ac")
    p.spectrum(partials({1: 1.0}))
    p.master_lfo("Sine", depth_a=0.0, depth_b=0.0)
    p.amp(0.005, 0.2, 1.0, 0.3)
    p.pad(x=("None", 0.5), y=("None", 1.0))
    presets.append(p)

    return presets


def basses():
    b = []

    # Anvil: a struck iron bar. Sparse partials (1, 2, 4, 7, 11) stretched
    # apart by the detune clang against each other; the spectral envelope
    # snaps shut in 120 ms, so only the low ring stays.
    p = Preset("Bass", "Anvil", "Struck-metal bass: sparse stretched partials clang, then only the low ring stays. "
               "X stretches the partials, Y the roll-off, Z crushes.")
    p.spectrum(partials({1: 1.0, 2: 0.55, 4: 0.4, 7: 0.28, 11: 0.2, 16: 0.1}))
    p.shape(bands=4, slope=2)
    p.voice(detune=9.0, character=0.45)
    p.amp(0.001, 0.35, 0.45, 0.12)
    p.spectral(0.001, 0.12, 0.0, 0.1, bands=30.0)
    p.drive(0.25, "Fold", tone=0.8, mix=0.35)
    p.eq(low=1.5, mid=(1800.0, 2.5))
    p.pad(x=("Detune", 0.6), y=("Slope", 0.5), z=("Drive Crush", 0.4))
    b.append(p)

    # Basalt: dark and solid. The third harmonic stands out over the second,
    # the classic "square-ish sine" sub, held flat by a slow compressor.
    p = Preset("Bass", "Basalt", "Solid dark sub with a firm third harmonic, held flat by the compressor. "
               "X trades odd for even, Y tilts, Z opens the bands.")
    p.spectrum(partials({1: 1.0, 2: 0.32, 3: 0.45, 4: 0.08, 5: 0.12, 7: 0.04}))
    p.shape(bands=7, slope=2)
    p.amp(0.004, 0.6, 0.85, 0.14)
    p.comp(0.55, attack=15.0, release=150.0)
    p.eq(low=3.0, cut=5000.0)
    p.pad(x=("Odd/Even", 0.5), y=("Tilt", 0.5), z=("Bands", 0.3))
    b.append(p)

    # Cellar: a muffled round bass whose formant slowly breathes, as if heard
    # through a wall; LFO 2 moves the formant a little.
    p = Preset("Bass", "Cellar", "Muffled, round and breathing: a low formant drifts as if heard through a wall. "
               "X moves the formant, Y adds chorus, Z lifts it.")
    p.spectrum(saw(1.6))
    p.shape(bands=10, slope=6, bulk=0.3, position=4, width=3.0)
    p.amp(0.006, 0.8, 0.75, 0.25)
    p.lfo(2, "Sine", speed=0.2, routes=[("Bulk Position", 0.06)])
    p.reverb(0.12, "Room", size=0.35, decay=0.35)
    p.pad(x=("Bulk Position", 0.6), y=("Chorus", 0.4), z=("Bulk Height", 0.5))
    b.append(p)

    # Dredge: hollow square wave pushed into fuzz with a dark tone and a
    # scooped mid: heavy, slow, dragging.
    p = Preset("Bass", "Dredge", "Fuzzed hollow square, scooped and dark: heavy and dragging. "
               "X drives harder, Y opens the fuzz tone, Z thickens the chorus.")
    p.spectrum(odd(1.0))
    p.shape(bands=18, slope=8)
    p.voice(chorus=7.0)
    p.amp(0.008, 0.5, 0.8, 0.2)
    p.drive(0.55, "Fuzz", tone=0.45, mix=0.7)
    p.eq(low=2.0, mid=(700.0, -3.0), cut=7000.0)
    p.pad(x=("Drive Amount", 0.5), y=("Drive Tone", 0.6), z=("Chorus", 0.5))
    b.append(p)

    # Ember: a warm saw bass whose spectral envelope opens the bands and
    # steepens the slope at every note, then settles: the filter-envelope bass.
    p = Preset("Bass", "Ember", "Warm saw with a filter-envelope bite that settles into a glow. "
               "X moves the cutoff, Y adds character, Z deepens the envelope.")
    p.spectrum(saw(1.0))
    p.shape(bands=7, slope=6)
    p.amp(0.003, 0.7, 0.65, 0.15)
    p.spectral(0.002, 0.45, 0.25, 0.2, bands=22.0, slope=5.0)
    p.drive(0.3, "Soft", tone=0.8)
    p.pad(x=("Cutoff", 0.5), y=("Character", 0.5), z=("Spectral Env", 0.5))
    b.append(p)

    # Fathom: deep sub an octave down: almost a sine, with a whisper of the
    # second and third harmonics so it reads on small speakers.
    p = Preset("Bass", "Fathom", "Deep sub an octave down, a whisper of harmonics so small speakers hear it. "
               "X adds voice drive, Y tilts, Z adds character.")
    p.spectrum(partials({1: 1.0, 2: 0.18, 3: 0.05}))
    p.shape(bands=3, slope=1)
    p.voice(octave=-1, voiceDrive=0.15)
    p.amp(0.005, 0.3, 1.0, 0.4)
    p.comp(0.25, attack=20.0, release=200.0)
    p.eq(low=2.0)
    p.pad(x=("Voice Drive", 0.6), y=("Tilt", 0.4), z=("Character", 0.5))
    b.append(p)

    # Girder: punchy odd-harmonic bass through the Roar drive: a square with
    # a steel core.
    p = Preset("Bass", "Girder", "Punchy square with a steel core: odd harmonics through the Roar drive. "
               "X balances odd and even, Y moves the cutoff, Z drives harder.")
    p.spectrum(odd(0.9, top=15))
    p.shape(bands=15, slope=5)
    p.amp(0.002, 0.4, 0.55, 0.12)
    p.drive(0.45, "Roar", tone=0.6, mix=0.7)
    p.comp(0.3, attack=3.0, release=80.0)
    p.pad(x=("Odd/Even", 0.7), y=("Cutoff", 0.5), z=("Drive Amount", 0.5))
    b.append(p)

    # Gravel: growling saw with bit crush and detuned partials: grit for
    # dirty electronic lines.
    p = Preset("Bass", "Gravel", "Gritty growling saw with bit crush and detuned partials. "
               "X crushes, Y detunes, Z drives.")
    p.spectrum(saw(0.9))
    p.shape(bands=14, slope=6)
    p.voice(detune=6.0)
    p.amp(0.002, 0.5, 0.7, 0.15)
    p.drive(0.5, "Growl", crush=0.25, tone=0.55, mix=0.6)
    p.pad(x=("Drive Crush", 0.5), y=("Detune", 0.5), z=("Drive Amount", 0.5))
    b.append(p)

    # Hollow Log: a wooden bar struck low: the marimba's partials (1, 4, 10)
    # with a quick spectral decay, a dry knock rather than a tone that sustains.
    p = Preset("Bass", "Hollow Log", "Struck wooden bar: marimba-like partials, a dry knock that rings short. "
               "X moves a formant, Y detunes, Z adds room.")
    p.spectrum(partials({1: 1.0, 4: 0.35, 10: 0.12, 2: 0.06}))
    p.shape(bands=3, slope=1)
    p.voice(detune=4.0)
    p.amp(0.001, 0.75, 0.0, 0.25)
    p.spectral(0.001, 0.15, 0.0, 0.1, bands=20.0)
    p.reverb(0.12, "Room", size=0.3, decay=0.3)
    p.pad(x=("Bulk Position", 0.5), y=("Detune", 0.5), z=("Reverb Level", 0.5))
    b.append(p)

    # Keel: the squelchy mono line. A resonant formant rides the band-count
    # edge; the spectral envelope sweeps both up and down together; legato
    # notes glide.
    p = Preset("Bass", "Keel", "Squelchy mono line: a resonant peak rides the envelope sweep, legato notes glide. "
               "X cutoff, Y resonance, Z envelope depth.")
    p.spectrum(saw(1.0))
    p.shape(bands=5, slope=2, bulk=0.55, position=5, width=1.0)
    p.voice(mono=True, glide=0.08)
    p.amp(0.001, 0.3, 0.7, 0.08)
    p.spectral(0.001, 0.25, 0.1, 0.1, bands=25.0, position=25.0)
    p.drive(0.3, "Growl", tone=0.7, mix=0.5)
    p.delay(0.12, "1/8.", feedback=0.3, tone=0.5)
    p.pad(x=("Cutoff", 0.7), y=("Resonance", 0.6), z=("Spectral Env", 0.6))
    b.append(p)

    # Loam: soft and round, and the harder you play the more it opens: note
    # velocity lifts the Z bar, which opens the bands.
    p = Preset("Bass", "Loam", "Soft round bass that opens with velocity: play harder for more harmonics. "
               "X cutoff, Y odd/even.")
    p.spectrum(mix((1.0, odd(2.0)), (0.6, partials({2: 0.3, 4: 0.06}))))
    p.shape(bands=6, slope=3)
    p.amp(0.004, 0.9, 0.6, 0.2, velocity=0.6)
    p.pad(x=("Cutoff", 0.4), y=("Odd/Even", 0.4), z=("Bands", 0.4), z_velocity=1.0)
    b.append(p)

    # Magma: a slow, molten growl through the Scream drive; the formant rolls
    # back and forth under LFO 2.
    p = Preset("Bass", "Magma", "Molten growl: screaming drive over a rolling formant. "
               "X drive, Y formant, Z voice drive.")
    p.spectrum(saw(0.8))
    p.shape(bands=12, slope=5, bulk=0.3, position=6, width=2.0)
    p.amp(0.01, 0.6, 0.8, 0.25)
    p.lfo(2, "Triangle", speed=0.25, routes=[("Bulk Position", 0.1)])
    p.drive(0.35, "Scream", tone=0.5, mix=0.45)
    p.comp(0.3)
    p.eq(cut=6000.0)
    p.pad(x=("Drive Amount", 0.5), y=("Bulk Position", 0.5), z=("Voice Drive", 0.5))
    b.append(p)

    # Mercury: liquid and rolling. Envelope 3 drops a formant from high to
    # low at every note ("bloop"), lifting its resonance on the way; the
    # Roar drive and the compressor make it round and loud.
    p = Preset("Bass", "Mercury", "Liquid rolling bass: envelope 3 drops a formant at every note, "
               "Roar drive and compressor make it round. X formant, Y odd/even, Z drive.", "a7d20e44")
    p.spectrum(mix((1.0, odd(1.8)), (0.5, saw(1.5))))
    p.shape(bands=20, slope=8, bulk=0.35, position=4, width=2.2)
    p.amp(0.002, 0.55, 0.7, 0.15)
    p.env(3, 0.001, 0.35, 0.0, 0.2, routes=[("Bulk Position", 0.3), ("Resonance", 0.25), ("Pitch", 0.1)])
    p.master_lfo("Sine", speed=0.4, depth_a=0.3, depths=masked(ramp(0.0, 0.5, 1.5), constant(1.0)),
                 positions=travelling(2.0))
    p.drive(0.3, "Roar", tone=0.7, mix=0.5)
    p.comp(0.45, attack=5.0, release=120.0)
    p.pad(x=("Bulk Position", 0.5), y=("Odd/Even", 0.6), z=("Drive Amount", 0.5))
    b.append(p)

    # Nightcrawler: the wobble. LFO 2, synced to eighth notes, swings the
    # cutoff of a resonant saw; the pad's X sets how far.
    p = Preset("Bass", "Nightcrawler", "Tempo-synced wobble: LFO 2 swings a resonant cutoff in eighths. "
               "X sets the wobble depth, Y resonance, Z odd/even.")
    p.spectrum(saw(0.9))
    p.shape(bands=8, slope=3, bulk=0.45, position=8, width=1.5)
    p.voice(mono=True, glide=0.03)
    p.amp(0.003, 0.5, 0.9, 0.12)
    p.lfo(2, "Sine", division="1/8", routes=[("Cutoff", 0.28)])
    p.drive(0.3, "Growl", tone=0.65, mix=0.55)
    p.pad(x=("LFO 2 Depth", 0.7), y=("Resonance", 0.5), z=("Odd/Even", 0.6))
    b.append(p)

    # Oxbow: two spectra that trade places as the master LFO moves the morph,
    # a slow meander from a dark saw into a bright hollow square and back.
    p = Preset("Bass", "Oxbow", "Meandering bass: the master LFO morphs slowly from a dark saw to a hollow square. "
               "X speeds the meander, Y morphs, Z deepens it.")
    p.spectrum(saw(1.5), odd(0.8, top=21), morph=0.5)
    p.shape(bands=22, slope=8)
    p.amp(0.004, 0.7, 0.8, 0.2)
    p.master_lfo("Sine", speed=0.15, depth_a=0.0, depth_b=0.0, morph=0.6)
    p.pad(x=("Master LFO Speed", 0.5), y=("Morph", 0.5), z=("Master LFO Depth", 0.4))
    b.append(p)

    # Piston: a tight plucked bass with a stepped, synced LFO on the cutoff,
    # so held notes turn into a sixteenth-note pattern.
    p = Preset("Bass", "Piston", "Tight pluck bass: a stepped sixteenth pattern on the cutoff turns held notes into a riff. "
               "X pattern depth, Y cutoff, Z delay.")
    p.spectrum(saw(1.2))
    p.shape(bands=7, slope=3)
    p.amp(0.001, 0.3, 0.35, 0.1)
    p.spectral(0.001, 0.15, 0.0, 0.1, bands=16.0)
    p.lfo(2, "Stepped", division="1/16", steps=16, routes=[("Cutoff", 0.2)])
    p.stepped_shape("lfo2", stepped([1, -0.6, 0.3, -1, 0.8, -0.4, 0.5, -0.8, 1, -0.2, 0.6, -1, 0.4, -0.6, 0.9, -0.3]))
    p.delay(0.0, "1/16.", feedback=0.35, tone=0.55)
    p.pad(x=("LFO 2 Depth", 0.6), y=("Cutoff", 0.5), z=("Delay Level", 0.5))
    b.append(p)

    # Quarry: a square bass through the crusher: low resolution and a held
    # sample rate give it the grain of an old sampler.
    p = Preset("Bass", "Quarry", "Old-sampler grit: a square bass through the bit crusher. "
               "X crush, Y crusher tone, Z bands.")
    p.spectrum(odd(1.1))
    p.shape(bands=10, slope=4)
    p.amp(0.002, 0.5, 0.7, 0.12)
    p.drive(0.4, "Soft", crush=0.55, tone=0.6, mix=0.6)
    p.pad(x=("Drive Crush", 0.6), y=("Drive Tone", 0.6), z=("Bands", 0.4))
    b.append(p)

    # Rubber: a bouncing bass: envelope 3 throws the pitch up for a split
    # second at every note, so notes land with a rubbery "boing".
    p = Preset("Bass", "Rubber", "Bouncy bass: each note lands with a quick rubbery pitch drop. "
               "X formant, Y odd/even, Z character.")
    p.spectrum(partials({1: 1.0, 2: 0.6, 3: 0.22, 4: 0.1, 5: 0.05}))
    p.shape(bands=5, slope=2, bulk=0.0, position=3, width=2.0)
    p.amp(0.001, 0.45, 0.5, 0.12)
    p.env(3, 0.001, 0.12, 0.0, 0.1, routes=[("Pitch", 0.3)])
    p.spectral(0.001, 0.2, 0.2, 0.1, bands=8.0)
    p.pad(x=("Bulk Height", 0.5), y=("Odd/Even", 0.5), z=("Character", 0.5))
    b.append(p)

    # Spark: a bright electric bass with a quick filter-envelope spark.
    # Spectrum B is a hollow, nasal square, so the morph turns it from
    # electric to reedy; legato notes can glide.
    p = Preset("Bass", "Spark", "Bright electric bass: a quick filter spark on every note, morphs from electric to reedy. "
               "X cutoff, Y resonance, Z voice drive.", "9779f157")
    p.spectrum(scale(saw(1.0), {2: 1.15, 3: 1.1}), formant(odd(0.9, even=0.15), 7, 2.0, 1.2))
    p.shape(bands=6, slope=3, bulk=0.2, position=6, width=1.5)
    p.voice(mono=True, character=0.25)
    p.amp(0.002, 0.6, 0.6, 0.12)
    p.spectral(0.001, 0.35, 0.15, 0.15, bands=18.0, position=18.0)
    p.drive(0.35, "Growl", tone=0.75, mix=0.55)
    p.comp(0.35, attack=8.0, release=90.0)
    p.pad(x=("Cutoff", 0.6), y=("Resonance", 0.5), z=("Voice Drive", 0.6))
    b.append(p)

    # Stomp: punchy and compressed: a fast spectral click on top of a warm
    # body, the compressor's slow attack lets the click through.
    p = Preset("Bass", "Stomp", "Punchy, compressed bass with a clicky attack that cuts through a mix. "
               "X cutoff, Y character, Z drive.")
    p.spectrum(saw(1.3))
    p.shape(bands=10, slope=4)
    p.amp(0.001, 0.35, 0.7, 0.1)
    p.spectral(0.001, 0.08, 0.0, 0.05, bands=22.0)
    p.comp(0.7, attack=12.0, release=80.0)
    p.pad(x=("Cutoff", 0.5), y=("Character", 0.5), z=("Drive Amount", 0.4))
    b.append(p)

    # Sub Station: a pure sub for under everything; only the second harmonic
    # peeks through.
    p = Preset("Bass", "Sub Station", "Pure sub for under everything, a touch of second harmonic. "
               "X voice drive, Y character, Z bands.")
    p.spectrum(partials({1: 1.0, 2: 0.08}))
    p.shape(bands=2, slope=1)
    p.voice(octave=-1)
    p.amp(0.005, 0.3, 1.0, 0.2)
    p.comp(0.2, attack=25.0, release=200.0)
    p.eq(low=1.0)
    p.pad(x=("Voice Drive", 0.5), y=("Character", 0.4), z=("Bands", 0.3))
    b.append(p)

    # Tar Pit: a slow-swelling, chorused, dark bass that oozes in rather than
    # starting.
    p = Preset("Bass", "Tar Pit", "Slow-swelling chorused dark bass that oozes in. "
               "X chorus, Y cutoff, Z stereo width.")
    p.spectrum(saw(1.4))
    p.shape(bands=9, slope=5)
    p.voice(chorus=10.0, stereoSpread=0.4)
    p.amp(0.25, 1.0, 0.9, 0.6)
    p.spectral(0.4, 1.2, 0.5, 0.6, bands=10.0)
    p.pad(x=("Chorus", 0.5), y=("Cutoff", 0.5), z=("Stereo", 0.6))
    b.append(p)

    # Undertow: a hollow bass (no second harmonic) that echoes from side to
    # side, the formant's width pulled in and out underneath.
    p = Preset("Bass", "Undertow", "Hollow bass echoing side to side, its formant pulled in and out. "
               "X feedback, Y formant, Z echo level.")
    p.spectrum(scale(saw(1.1), {2: 0.0, 4: 0.4}))
    p.shape(bands=12, slope=5, bulk=0.3, position=5, width=2.5)
    p.amp(0.003, 0.6, 0.6, 0.2)
    p.lfo(2, "Sine", speed=0.3, routes=[("Bulk Width", 0.2)])
    p.delay(0.22, "1/8", feedback=0.35, tone=0.5, mode="Ping Pong")
    p.pad(x=("Delay Feedback", 0.5), y=("Bulk Position", 0.5), z=("Delay Level", 0.5))
    b.append(p)

    # Velvet: a soft felt attack and a smooth body, very responsive to touch.
    p = Preset("Bass", "Velvet", "Soft felted bass, smooth and responsive to touch. X tilts, Y adds character.")
    p.spectrum(partials({1: 1.0, 2: 0.45, 3: 0.22, 4: 0.1, 5: 0.05}))
    p.shape(bands=5, slope=3)
    p.amp(0.012, 1.2, 0.55, 0.3, velocity=0.8)
    p.pad(x=("Tilt", 0.5), y=("Character", 0.4), z=("Tilt", 0.4), z_velocity=0.7)
    b.append(p)

    # Wire: thin, nasal and bright; a narrow formant high up gives it the
    # twang of a stiff string.
    p = Preset("Bass", "Wire", "Thin, nasal, twanging bass: a narrow formant high in the spectrum. "
               "X formant, Y resonance, Z odd/even.")
    p.spectrum(saw(0.7))
    p.shape(bands=20, slope=8, bulk=0.5, position=9, width=2.0)
    p.amp(0.002, 0.5, 0.4, 0.12)
    p.reverb(0.1, "Plate", size=0.4, decay=0.4)
    p.eq(low=-2.0, mid=(1500.0, 2.0))
    p.pad(x=("Bulk Position", 0.6), y=("Resonance", 0.4), z=("Odd/Even", 0.6))
    b.append(p)

    return b


def pads():
    p_ = []

    # Cirrus: high, airy and wide. The fundamental is soft, the bands around
    # 6 to 20 carry the sound; each band shimmers at its own rate, and the
    # shimmer reverb adds an octave above.
    a = formant(highpass(saw(0.6), 4.0), 12, 7.0, 0.8)
    p = Preset("Pad", "Cirrus", "High, airy pad: each upper band shimmers at its own rate into a shimmer reverb. "
               "X morphs, Y tilts, Z shimmers more.")
    p.spectrum(a, formant(highpass(saw(0.8), 2.0), 6, 4.0, 0.6))
    p.shape(bands=30, slope=12)
    p.voice(stereoSpread=1.0, chorus=4.0)
    p.amp(1.5, 2.0, 0.9, 2.5)
    p.master_lfo("Sine", speed=0.35, depth_a=0.6, depth_b=0.6,
                 depths=masked(ramp(0.0, 0.8, 0.6), a), positions=scattered(11, 0.0, 1.0),
                 speeds=scattered(12, -0.8, 0.8))
    p.reverb(0.4, "Shimmer", size=0.75, decay=0.7, shimmer=0.5, predelay=40)
    p.eq(low=-2.0)
    p.pad(x=("Morph", 0.8), y=("Tilt", 0.5), z=("Master LFO Depth", 0.4))
    p_.append(p)

    # Dawn: a warm pad that keeps brightening, like light coming up. The
    # spectral envelope opens slowly over two seconds; Spectrum B is airier
    # with a raised upper formant.
    a = lowpass(tilt(saw(1.2), -0.5), 18, 2.0)
    b = formant(mix((0.7, saw(1.0)), (0.5, partials({2: 0.6, 4: 0.4, 6: 0.25, 8: 0.2}))), 10, 4.0, 1.0)
    p = Preset("Pad", "Dawn", "Warm pad that keeps brightening like light coming up. "
               "X morphs to airy, Y raises a formant, Z opens the cutoff.", "d3f09838")
    p.spectrum(a, b)
    p.shape(bands=16, slope=10, bulk=0.0, position=10, width=3.0)
    p.voice(chorus=9.0, stereoSpread=0.7, detune=2.0)
    p.amp(0.8, 2.0, 0.85, 2.5)
    p.spectral(2.2, 3.0, 0.6, 2.5, bands=14.0, slope=3.0)
    p.master_lfo("Sine", speed=0.12, depth_a=0.5, depth_b=0.5, depths=masked(ramp(0.0, 0.4), a),
                 positions=travelling(2.0))
    p.reverb(0.34, "Hall", size=0.75, decay=0.65, predelay=20)
    p.pad(x=("Morph", 0.8), y=("Bulk Height", 0.6), z=("Cutoff", 0.4))
    p_.append(p)

    # Driftwood: woody and warm: odd harmonics with a soft second, the tilt
    # drifting slowly brighter and darker.
    p = Preset("Pad", "Driftwood", "Woody warm pad, its colour drifting darker and brighter. "
               "X odd/even, Y cutoff, Z drift depth.")
    p.spectrum(mix((1.0, odd(1.3)), (0.35, partials({2: 0.5, 4: 0.2}))))
    p.shape(bands=18, slope=9)
    p.voice(chorus=5.0, stereoSpread=0.5)
    p.amp(0.6, 1.5, 0.8, 1.8)
    p.lfo(2, "Sine", speed=0.08, routes=[("Tilt", 0.45)])
    p.reverb(0.25, "Room", size=0.55, decay=0.55)
    p.pad(x=("Odd/Even", 0.5), y=("Cutoff", 0.5), z=("LFO 2 Depth", 0.5))
    p_.append(p)

    # Fjord: cold and glassy: the octave harmonics (2, 4, 8, 16) carry it,
    # odd and even bands breathe in opposite phase, the bright reverb adds ice.
    a = mix((1.0, partials({1: 0.6, 2: 1.0, 4: 0.7, 8: 0.45, 16: 0.25})), (0.25, saw(1.5)))
    p = Preset("Pad", "Fjord", "Cold glassy pad on octave harmonics; odd and even bands breathe against each other. "
               "X morphs, Y detunes, Z bright reverb.")
    p.spectrum(a, mix((1.0, partials({1: 0.5, 3: 0.8, 6: 0.6, 12: 0.35})), (0.2, saw(1.2))))
    p.shape(bands=24, slope=10)
    p.voice(detune=4.0, stereoSpread=0.8)
    p.amp(0.9, 2.0, 0.85, 2.2)
    p.master_lfo("Sine", speed=0.2, depth_a=0.7, depth_b=0.7, depths=masked(constant(0.5), a),
                 positions=alternating(0.0, 0.5))
    p.reverb(0.35, "Bright", size=0.7, decay=0.7, predelay=15)
    p.pad(x=("Morph", 0.8), y=("Detune", 0.4), z=("Reverb Level", 0.5))
    p_.append(p)

    # Geryon: three bodies in one sound, three clusters of bands (low,
    # middle and high) with silent gaps between, like three choirs. Spectrum B
    # moves each cluster, and LFO 2 wanders between the two.
    a = mix((1.0, partials({1: 0.9, 2: 1.0, 3: 0.75, 4: 0.45})),
            (1.0, partials({9: 0.35, 10: 0.6, 11: 0.7, 12: 0.55, 13: 0.3})),
            (1.0, partials({22: 0.15, 23: 0.28, 24: 0.38, 25: 0.32, 26: 0.2, 27: 0.1})))
    b = mix((1.0, partials({1: 1.0, 2: 0.6, 3: 0.3})),
            (1.0, partials({6: 0.4, 7: 0.65, 8: 0.55, 9: 0.25})),
            (1.0, partials({16: 0.2, 17: 0.35, 18: 0.4, 19: 0.3, 20: 0.15})))
    p = Preset("Pad", "Geryon", "Three-bodied pad: low, middle and high band clusters like three choirs; "
               "LFO 2 wanders between two arrangements. X morphs, Y tilts, Z stereo.", "7244dd8c")
    p.spectrum(a, b, morph=0.5)
    p.shape(bands=30, slope=4)
    p.voice(chorus=6.0, stereoSpread=0.6)
    p.amp(0.7, 1.8, 0.85, 2.0)
    p.lfo(2, "Triangle", speed=0.06, routes=[("Morph", 0.45)])
    p.master_lfo("Sine", speed=0.25, depth_a=0.5, depths=masked(constant(0.3), a), positions=travelling(3.0))
    p.reverb(0.3, "Plate", size=0.6, decay=0.6, predelay=10)
    p.pad(x=("Morph", 0.6), y=("Tilt", 0.5), z=("Stereo", 0.5))
    p_.append(p)

    # Glasshouse: bright and sparkling: a free-standing formant (Free bulk
    # mode adds its own bands) glides along a drawn, lopsided LFO path.
    a = mix((1.0, saw(1.1)), (0.4, partials({5: 0.5, 7: 0.4, 9: 0.35})))
    p = Preset("Pad", "Glasshouse", "Sparkling bright pad: a free formant glides along a lopsided drawn path. "
               "X moves the formant, Y its width, Z its height.")
    p.spectrum(a)
    p.shape(bands=26, slope=10, bulk=0.25, position=14, width=3.5, free=True)
    p.voice(stereoSpread=0.9, chorus=3.0)
    p.amp(0.5, 1.5, 0.8, 2.0)
    p.lfo(2, "Drawn", speed=0.15, routes=[("Bulk Position", 0.16)])
    p.drawn_shape("lfo2", drawn(lambda t: math.sin(2 * math.pi * t) * 0.7 + 0.3 * math.sin(6 * math.pi * t + 1.0)))
    p.reverb(0.3, "Bright", size=0.6, decay=0.6, predelay=20)
    p.eq(mid=(3000.0, 1.5))
    p.pad(x=("Bulk Position", 0.5), y=("Bulk Width", 0.5), z=("Bulk Height", 0.5))
    p_.append(p)

    # Halcyon: calm and still: the master LFO sweeps the morph very slowly
    # between a soft triangle and a gentle saw, and nothing else moves.
    p = Preset("Pad", "Halcyon", "Calm, still pad: a very slow morph between a soft triangle and a gentle saw. "
               "X morph speed, Y morph, Z reverb.")
    p.spectrum(odd(2.0, even=0.1), saw(1.2, top=24), morph=0.5)
    p.shape(bands=24, slope=12)
    p.voice(chorus=4.0, stereoSpread=0.5)
    p.amp(1.2, 2.0, 0.9, 2.5)
    p.master_lfo("Sine", speed=0.07, depth_a=0.0, depth_b=0.0, morph=0.5)
    p.reverb(0.3, "Hall", size=0.7, decay=0.6)
    p.pad(x=("Master LFO Speed", 0.5), y=("Morph", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    # Lantern: a glowing, slightly driven pad; the warmth of the voice drive
    # and character, the tilt swaying like a flame.
    p = Preset("Pad", "Lantern", "Glowing, slightly driven pad, its brightness swaying like a flame. "
               "X drive, Y character, Z sway.")
    p.spectrum(lowpass(saw(1.3), 10, 1.5))
    p.shape(bands=14, slope=8)
    p.voice(voiceDrive=0.25, character=0.2, chorus=5.0, stereoSpread=0.5)
    p.amp(0.5, 1.5, 0.8, 1.6)
    p.lfo(2, "Random", speed=0.9, routes=[("Tilt", 0.2), ("Bulk Height", 0.15)])
    p.shape(bulk=0.15, position=5, width=3.0)
    p.reverb(0.25, "Plate", size=0.5, decay=0.55)
    p.pad(x=("Voice Drive", 0.5), y=("Character", 0.5), z=("LFO 2 Depth", 0.5))
    p_.append(p)

    # Meridian: wide and moving: each note gets its own slow random place in
    # the stereo field; a long ping-pong echo stretches the space.
    p = Preset("Pad", "Meridian", "Wide pad where every note finds its own place in the stereo field; long ping-pong echoes. "
               "X echo feedback, Y cutoff, Z stereo.")
    p.spectrum(mix((1.0, saw(1.1, top=20)), (0.3, odd(1.0, top=30))))
    p.shape(bands=20, slope=10)
    p.voice(chorus=6.0, stereoSpread=0.8)
    p.amp(0.7, 1.5, 0.85, 2.0)
    p.lfo(3, "Random", speed=0.15, per_note=True, routes=[("Pan", 0.6)])
    p.delay(0.15, "1/4.", feedback=0.45, tone=0.55, mode="Ping Pong")
    p.reverb(0.22, "Hall", size=0.6, decay=0.55)
    p.pad(x=("Delay Feedback", 0.5), y=("Cutoff", 0.5), z=("Stereo", 0.5))
    p_.append(p)

    # Nocturne: dark, velvet and close: few bands, a low formant, a large
    # dark hall. The pad's Y lets light in.
    p = Preset("Pad", "Nocturne", "Dark velvet pad in a large dark hall; Y lets light in. "
               "X morphs, Y cutoff, Z formant.")
    p.spectrum(saw(1.6), odd(1.4))
    p.shape(bands=9, slope=6, bulk=0.2, position=3, width=2.5)
    p.voice(chorus=5.0, stereoSpread=0.4)
    p.amp(1.0, 2.0, 0.9, 3.0)
    p.reverb(0.35, "Hall", size=0.9, decay=0.75, predelay=30)
    p.eq(cut=6000.0)
    p.pad(x=("Morph", 0.7), y=("Cutoff", 0.6), z=("Bulk Height", 0.5))
    p_.append(p)

    # Overcast: grey and diffuse: an uneven, slightly noisy spectrum whose
    # bands are nudged at random by a sample-and-hold master LFO.
    a = lowpass(roughen(saw(0.9), 31, 0.7), 22, 1.5)
    p = Preset("Pad", "Overcast", "Grey, diffuse pad: uneven bands nudged at random, like light through cloud. "
               "X flicker rate, Y cutoff, Z flicker depth.")
    p.spectrum(a)
    p.shape(bands=28, slope=12)
    p.voice(stereoSpread=0.7, chorus=3.0)
    p.amp(0.8, 2.0, 0.85, 2.0)
    p.master_lfo("S&H", speed=3.0, depth_a=0.35, depths=masked(ramp(0.1, 0.6), a), positions=scattered(32, 0.0, 1.0),
                 speeds=scattered(33, -1.0, 1.0))
    p.reverb(0.3, "Hall", size=0.7, decay=0.6)
    p.eq(cut=7000.0)
    p.pad(x=("Master LFO Speed", 0.5), y=("Cutoff", 0.5), z=("Master LFO Depth", 0.5))
    p_.append(p)

    # Paper Moon: an old string machine: a bright saw through a heavy
    # ensemble (chorus plus a slowly wavering detune), a little boxy.
    p = Preset("Pad", "Paper Moon", "Vintage string machine: bright saw through a wavering ensemble, a little boxy. "
               "X ensemble depth, Y cutoff, Z stereo.")
    p.spectrum(saw(1.0))
    p.shape(bands=28, slope=10)
    p.voice(chorus=16.0, stereoSpread=0.8)
    p.amp(0.35, 1.0, 0.9, 1.2)
    p.lfo(2, "Triangle", speed=0.6, routes=[("Detune", 0.12), ("Chorus", 0.1)])
    p.reverb(0.22, "Plate", size=0.5, decay=0.5)
    p.eq(low=-1.5, mid=(600.0, 2.0), high=(9000.0, -2.0))
    p.pad(x=("LFO 2 Depth", 0.5), y=("Cutoff", 0.5), z=("Stereo", 0.5))
    p_.append(p)

    # Quiet Hours: soft and simple: the first few harmonics only, a long
    # fade-in and a very gentle swell.
    p = Preset("Pad", "Quiet Hours", "Soft simple pad of a few harmonics with a long fade-in and a gentle swell. "
               "X tilts, Y adds bands, Z reverb.")
    p.spectrum(partials({1: 1.0, 2: 0.4, 3: 0.25, 4: 0.1, 5: 0.06}))
    p.shape(bands=6, slope=3)
    p.voice(chorus=3.0, stereoSpread=0.3)
    p.amp(2.2, 2.0, 0.95, 3.0)
    p.lfo(2, "Sine", speed=0.1, routes=[("Volume", 0.15)])
    p.reverb(0.3, "Hall", size=0.7, decay=0.65)
    p.pad(x=("Tilt", 0.5), y=("Bands", 0.4), z=("Reverb Level", 0.5))
    p_.append(p)

    # Saltmarsh: a wordless vowel pad: a free formant drifts slowly from
    # "ah" towards "oo" and back under LFO 2.
    p = Preset("Pad", "Saltmarsh", "Wordless vowel pad: a formant drifts slowly from ah towards oo and back. "
               "X the vowel, Y its width, Z chorus.")
    p.spectrum(saw(1.1))
    p.shape(bands=22, slope=10, bulk=0.35, position=8, width=2.5, free=True)
    p.voice(chorus=5.0, stereoSpread=0.5)
    p.amp(0.6, 1.5, 0.85, 1.8)
    p.lfo(2, "Triangle", speed=0.08, routes=[("Bulk Position", 0.1)])
    p.reverb(0.25, "Hall", size=0.6, decay=0.6)
    p.pad(x=("Bulk Position", 0.6), y=("Bulk Width", 0.5), z=("Chorus", 0.5))
    p_.append(p)

    # Tidewater: a pad that swells and ebbs with the tempo, two bars in and
    # two bars out, its cutoff following the tide.
    p = Preset("Pad", "Tidewater", "Pad that swells and ebbs with the tempo, its cutoff following the tide. "
               "X tide depth, Y cutoff, Z reverb.")
    p.spectrum(lowpass(saw(1.1), 14, 1.5))
    p.shape(bands=18, slope=9)
    p.voice(chorus=6.0, stereoSpread=0.6)
    p.amp(0.5, 1.5, 0.9, 2.0)
    p.lfo(2, "Sine", division="2 bars", routes=[("Volume", 0.35), ("Cutoff", 0.12)])
    p.reverb(0.28, "Hall", size=0.7, decay=0.6)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Cutoff", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    # Velour: thick and plush: detuned partials plus chorus plus a little
    # voice drive, a warm low shelf.
    p = Preset("Pad", "Velour", "Thick, plush pad: detuned partials, chorus and a little drive. "
               "X detune, Y cutoff, Z voice drive.")
    p.spectrum(saw(1.2))
    p.shape(bands=22, slope=10)
    p.voice(detune=12.0, chorus=11.0, voiceDrive=0.2, stereoSpread=0.6)
    p.amp(0.6, 1.5, 0.85, 1.8)
    p.reverb(0.22, "Room", size=0.6, decay=0.55)
    p.eq(low=2.0, cut=9000.0)
    p.pad(x=("Detune", 0.5), y=("Cutoff", 0.5), z=("Voice Drive", 0.5))
    p_.append(p)

    return p_
