"""Pluck and Texture recipes."""

import math

from design import (Preset, alternating, by_band, constant, drawn, formant, highpass, lowpass, masked, mix,
                    odd, only_up_to, partials, plucked, pulse, ramp, roughen, saw, scale, scattered, stepped,
                    tilt, travelling)


def plucks():
    p_ = []

    # Banjolin: a bright, thin, nasal pluck with a fast decay and a high
    # formant, like a small-bodied banjo.
    p = Preset("Pluck", "Banjolin", "Bright nasal pluck with a fast decay, like a small-bodied banjo. "
               "X formant, Y resonance, Z room.")
    p.spectrum(plucked(0.08, 0.8))
    p.shape(bands=10, slope=6, bulk=0.4, position=10, width=2.5)
    p.amp(0.001, 0.7, 0.0, 0.15)
    p.spectral(0.001, 0.3, 0.0, 0.1, bands=24.0)
    p.reverb(0.12, "Room", size=0.35, decay=0.35)
    p.pad(x=("Bulk Position", 0.5), y=("Resonance", 0.4), z=("Reverb Level", 0.5))
    p_.append(p)

    # Crystal: a glassy, bright arpeggio pluck: the spectral envelope flashes
    # the top bands at the strike, the master LFO shimmers through the bands
    # (faster with its speed), a dotted echo and a plate around it.
    a = mix((1.0, partials({1: 1.0, 2: 0.8, 4: 0.6, 5: 0.35, 8: 0.45, 12: 0.25, 16: 0.2})), (0.2, saw(1.0)))
    p = Preset("Pluck", "Crystal", "Glassy arpeggio pluck: a bright flash at the strike, shimmer through the bands, "
               "dotted echo. X formant, Y detune, Z stereo width.", "baa062ab")
    p.spectrum(a)
    p.shape(bands=34, slope=8, bulk=0.25, position=8, width=2.5)
    p.voice(chorus=3.0, stereoSpread=0.3)
    p.amp(0.001, 0.9, 0.0, 0.35)
    p.spectral(0.001, 0.3, 0.0, 0.2, bands=16.0)
    p.master_lfo("Sine", speed=1.2, depth_a=0.35, depths=masked(ramp(0.1, 0.6), a), positions=travelling(2.0))
    p.delay(0.18, "1/8.", feedback=0.35, tone=0.65)
    p.reverb(0.2, "Plate", size=0.55, decay=0.55)
    p.pad(x=("Bulk Position", 0.6), y=("Detune", 0.5), z=("Stereo", 0.7))
    p_.append(p)

    # Dulcimer: a hammered dulcimer: paired courses (detune and chorus) a
    # hair apart, a bright hammered attack, a long ring.
    p = Preset("Pluck", "Dulcimer", "Hammered dulcimer: paired strings a hair apart, bright and ringing. "
               "X detune, Y cutoff, Z room.")
    p.spectrum(plucked(0.11, 0.9))
    p.shape(bands=16, slope=6)
    p.voice(detune=5.0, chorus=5.0, stereoSpread=0.4)
    p.amp(0.001, 2.0, 0.0, 1.0)
    p.spectral(0.001, 0.5, 0.1, 0.3, bands=16.0)
    p.reverb(0.2, "Room", size=0.5, decay=0.5)
    p.pad(x=("Detune", 0.5), y=("Cutoff", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    # Harp: a concert harp: round, with the odd harmonics forward, a long
    # natural decay into a hall.
    p = Preset("Pluck", "Harp", "Concert harp: round, odd harmonics forward, decaying into a hall. "
               "X tilt, Y odd/even, Z hall.")
    p.spectrum(plucked(0.5 - 0.07, 1.6))
    p.shape(bands=14, slope=6)
    p.voice(stereoSpread=0.3)
    p.amp(0.001, 3.0, 0.0, 1.5)
    p.spectral(0.001, 0.8, 0.2, 0.8, bands=8.0)
    p.reverb(0.3, "Hall", size=0.7, decay=0.6, predelay=15)
    p.pad(x=("Tilt", 0.5), y=("Odd/Even", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    # Kalimba: a thumb piano: the tine's fundamental and its bright partial
    # near six times up, which dies almost at once.
    p = Preset("Pluck", "Kalimba", "Thumb piano: a warm tine with a bright click that dies at once. "
               "X detune, Y click formant, Z room.")
    p.spectrum(partials({1: 1.0, 6: 0.35, 2: 0.05, 11: 0.1}))
    p.shape(bands=3, slope=1, bulk=0.0, position=6, width=1.0)
    p.voice(detune=6.0)
    p.amp(0.001, 1.3, 0.0, 0.4)
    p.spectral(0.001, 0.08, 0.0, 0.05, bands=10.0, height=0.4)
    p.reverb(0.15, "Room", size=0.4, decay=0.4)
    p.pad(x=("Detune", 0.5), y=("Bulk Position", 0.4), z=("Reverb Level", 0.5))
    p_.append(p)

    # Koto: a plucked zither: nasal, with the pitch bending in just after the
    # pluck and a formant that closes.
    p = Preset("Pluck", "Koto", "Plucked zither: nasal, the pitch settling just after the pluck. "
               "X formant, Y bends, Z room.")
    p.spectrum(plucked(0.2, 1.0))
    p.shape(bands=20, slope=6, bulk=0.35, position=7, width=2.0)
    p.amp(0.001, 1.6, 0.0, 0.6)
    p.spectral(0.001, 0.4, 0.1, 0.3, position=5.0, bands=6.0)
    p.env(3, 0.001, 0.08, 0.0, 0.1, routes=[("Pitch", 0.25)])
    p.reverb(0.18, "Room", size=0.5, decay=0.5)
    p.pad(x=("Bulk Position", 0.5), y=("Pitch", 0.3), z=("Reverb Level", 0.5))
    p_.append(p)

    # Music Box: a comb of tuned steel teeth, an octave up, a touch of
    # detune and a plate: a little clockwork lullaby.
    p = Preset("Pluck", "Music Box", "Music box comb: tiny steel teeth an octave up, a clockwork lullaby. "
               "X detune, Y tilt, Z echo.")
    p.spectrum(partials({1: 1.0, 3: 0.3, 5: 0.12, 8: 0.08}))
    p.shape(bands=8, slope=2)
    p.voice(octave=1, detune=10.0)
    p.amp(0.001, 1.8, 0.0, 1.0)
    p.reverb(0.22, "Plate", size=0.5, decay=0.55)
    p.delay(0.0, "1/4", feedback=0.3)
    p.pad(x=("Detune", 0.5), y=("Tilt", 0.5), z=("Delay Level", 0.4))
    p_.append(p)

    # Nylon: a nylon-string guitar: plucked a seventh of the way along, a
    # warm body resonance, the brightness falling away.
    p = Preset("Pluck", "Nylon", "Nylon-string guitar: warm body, plucked near the bridge, the brightness falling away. "
               "X pluck brightness, Y tilt, Z room.")
    p.spectrum(plucked(0.14, 1.2))
    p.shape(bands=12, slope=6)
    p.amp(0.001, 2.5, 0.0, 0.5)
    p.spectral(0.001, 0.6, 0.1, 0.4, bands=18.0)
    p.eq(mid=(220.0, 3.0), high=(5000.0, -2.0))
    p.reverb(0.15, "Room", size=0.45, decay=0.45)
    p.pad(x=("Spectral Env", 0.5), y=("Tilt", 0.4), z=("Reverb Level", 0.5))
    p_.append(p)

    # Pizzicato: plucked strings of an orchestra: short, round, in a hall.
    p = Preset("Pluck", "Pizzicato", "Orchestral pizzicato: short, round strings in a hall. "
               "X cutoff, Y chorus, Z hall.")
    p.spectrum(saw(1.1))
    p.shape(bands=12, slope=6)
    p.voice(chorus=6.0, stereoSpread=0.5)
    p.amp(0.001, 0.45, 0.0, 0.25)
    p.spectral(0.001, 0.15, 0.0, 0.1, bands=10.0)
    p.comp(0.3, attack=4.0, release=80.0)
    p.reverb(0.28, "Hall", size=0.65, decay=0.55, predelay=12)
    p.pad(x=("Cutoff", 0.5), y=("Chorus", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    # Raindrop: a drop hitting water: a sine blip with a quick pitch fall,
    # scattered by ping-pong echoes.
    p = Preset("Pluck", "Raindrop", "Water drop: a sine blip with a quick pitch fall, scattered by ping-pong echoes. "
               "X drop depth, Y echo time, Z echo feedback.")
    p.spectrum(partials({1: 1.0, 2: 0.15, 3: 0.05}))
    p.shape(bands=3, slope=1)
    p.amp(0.001, 0.45, 0.0, 0.3)
    p.env(3, 0.001, 0.05, 0.0, 0.05, routes=[("Pitch", 0.5)])
    p.delay(0.3, "1/8.", feedback=0.45, tone=0.5, mode="Ping Pong")
    p.reverb(0.22, "Hall", size=0.6, decay=0.55)
    p.pad(x=("Spectral Env", 0.3), y=("Delay Time", 0.4), z=("Delay Feedback", 0.5))
    p.spectral(0.001, 0.05, 0.0, 0.05, bands=4.0)
    p_.append(p)

    # Sitar Bloom: a buzzing sitar-like string: the bridge's buzz sweeps a
    # free formant up through the bands as each note rings, over a drone of
    # detuned partials.
    p = Preset("Pluck", "Sitar Bloom", "Buzzing sitar-like pluck: a formant blooms up through the bands as it rings. "
               "X sweep depth, Y formant width, Z chorus.")
    p.spectrum(plucked(0.06, 0.7))
    p.shape(bands=36, slope=10, bulk=0.4, position=4, width=1.5, free=True)
    p.voice(detune=7.0)
    p.amp(0.001, 3.0, 0.0, 1.0)
    p.spectral(1.2, 1.5, 0.3, 0.5, position=20.0)
    p.reverb(0.2, "Room", size=0.5, decay=0.5)
    p.pad(x=("Spectral Env", 0.5), y=("Bulk Width", 0.5), z=("Chorus", 0.5))
    p_.append(p)

    # Spring Steel: a twanging steel spring: the formant springs downward and
    # the pitch wobbles for an instant after the pluck.
    p = Preset("Pluck", "Spring Steel", "Twanging spring: the formant springs down and the pitch wobbles as it's plucked. "
               "X twang depth, Y resonance, Z echo.")
    p.spectrum(saw(0.9))
    p.shape(bands=22, slope=8, bulk=0.45, position=6, width=1.5)
    p.amp(0.001, 0.8, 0.0, 0.25)
    p.env(3, 0.001, 0.25, 0.0, 0.1, routes=[("Bulk Position", 0.25)])
    p.lfo(2, "Sine", speed=9.0, per_note=True, routes=[("Pitch", 0.0)])
    p.env(4, 0.001, 0.2, 0.0, 0.1, routes=[("LFO 2 Depth", 0.14)])
    p.delay(0.1, "1/16.", feedback=0.3)
    p.pad(x=("Spectral Env", 0.5), y=("Resonance", 0.4), z=("Delay Level", 0.5))
    p.spectral(0.001, 0.2, 0.0, 0.1, bands=12.0)
    p_.append(p)

    # Stardust: high sparkling plucks: each band twinkles at its own rate and
    # the shimmer reverb turns the tails into a cloud.
    a = highpass(saw(0.7, top=40), 3.0)
    p = Preset("Pluck", "Stardust", "Sparkling high plucks: every band twinkles at its own rate into a shimmer cloud. "
               "X twinkle, Y tilt, Z shimmer.")
    p.spectrum(a)
    p.shape(bands=16, slope=10)
    p.voice(octave=1, stereoSpread=0.8)
    p.amp(0.001, 1.2, 0.0, 1.0)
    p.spectral(0.001, 0.5, 0.0, 0.3, bands=24.0)
    p.master_lfo("Sine", speed=4.0, depth_a=0.8, depths=masked(constant(0.7), a), positions=scattered(101, 0, 1),
                 speeds=scattered(102, -1.0, 1.0))
    p.reverb(0.35, "Shimmer", size=0.7, decay=0.65, shimmer=0.5)
    p.pad(x=("Master LFO Depth", 0.5), y=("Tilt", 0.5), z=("Reverb Level", 0.5))
    p_.append(p)

    return p_


def textures():
    t = []

    # Clockwork: a ticking mechanism: a stepped, synced LFO chops the volume
    # into an uneven tick pattern over metallic partials.
    p = Preset("Texture", "Clockwork", "Ticking mechanism: a stepped tick pattern over metallic partials. "
               "X pattern depth, Y detune, Z echo.")
    p.spectrum(partials({1: 0.6, 3: 1.0, 7: 0.6, 11: 0.5, 17: 0.3}))
    p.shape(bands=17, slope=3)
    p.voice(detune=12.0, character=0.3, stereoSpread=0.5)
    p.amp(0.005, 1.0, 0.8, 0.8)
    p.lfo(2, "Stepped", division="1/16", steps=16, routes=[("Volume", 0.6), ("Bulk Position", 0.05)])
    p.stepped_shape("lfo2", stepped([1, -1, -1, 0.3, 1, -1, 0.2, -1, 1, -1, -1, 0.5, 0.8, -1, 0.1, -1]))
    p.shape(bulk=0.3, position=11, width=2.0)
    p.delay(0.15, "1/8T", feedback=0.35, tone=0.6)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Detune", 0.5), z=("Delay Level", 0.5))
    t.append(p)

    # Deep Sea Vents: low bubbling rumble: an octave down, the formant jumping
    # at random like bubbles, the lower bands churning.
    a = lowpass(saw(1.0), 14, 1.5)
    p = Preset("Texture", "Deep Sea Vents", "Low bubbling rumble: the formant pops at random like bubbles rising. "
               "X bubble rate, Y cutoff, Z bubble size.")
    p.spectrum(a)
    p.shape(bands=20, slope=8, bulk=0.4, position=8, width=1.2)
    p.voice(octave=-1, stereoSpread=0.6)
    p.amp(1.0, 2.0, 0.9, 3.0)
    p.lfo(2, "S&H", speed=7.0, per_note=True, routes=[("Bulk Position", 0.16), ("Pan", 0.3)])
    p.master_lfo("Random", speed=3.0, depth_a=0.6, depths=masked(ramp(0.5, 0.1), a), positions=scattered(111, 0, 1),
                 speeds=scattered(112, -1.0, 1.0))
    p.reverb(0.3, "Hall", size=0.8, decay=0.6)
    p.pad(x=("Master LFO Speed", 0.5), y=("Cutoff", 0.5), z=("Bulk Height", 0.5))
    t.append(p)

    # Dust Motes: soft specks of sound: a lo-fi crushed spectrum whose high
    # bands flicker on and off at random, slowly.
    a = highpass(saw(0.6, top=45), 5.0)
    p = Preset("Texture", "Dust Motes", "Soft lo-fi specks: high bands flickering on and off in a dusty light. "
               "X flicker rate, Y crush, Z tilt.")
    p.spectrum(a)
    p.shape(bands=45, slope=16)
    p.voice(stereoSpread=1.0)
    p.amp(0.8, 2.0, 0.9, 2.5)
    p.master_lfo("Random", speed=0.7, depth_a=1.0, depths=masked(constant(0.9), a), positions=scattered(121, 0, 1),
                 speeds=scattered(122, -1.0, 1.0))
    p.drive(0.3, "Soft", crush=0.2, tone=0.5, mix=0.4)
    p.comp(0.35, attack=20.0, release=200.0)
    p.reverb(0.3, "Hall", size=0.7, decay=0.6)
    p.eq(cut=9000.0)
    p.pad(x=("Master LFO Speed", 0.5), y=("Drive Crush", 0.5), z=("Tilt", 0.5))
    t.append(p)

    # Ghost Choir: distant wordless voices: a free vowel formant wandering on
    # two random LFOs, a slow attack and a large hall.
    p = Preset("Texture", "Ghost Choir", "Distant wordless voices: a vowel formant wanders on two random LFOs. "
               "X vowel, Y wander depth, Z chorus.")
    p.spectrum(saw(1.0))
    p.shape(bands=26, slope=10, bulk=0.45, position=7, width=2.0, free=True)
    p.voice(chorus=9.0, detune=4.0, stereoSpread=0.7)
    p.amp(1.2, 2.0, 0.9, 3.0)
    p.lfo(2, "Random", speed=0.25, per_note=True, routes=[("Bulk Position", 0.08)])
    p.lfo(3, "Random", speed=0.4, routes=[("Bulk Width", 0.1), ("Pitch", 0.06)])
    p.reverb(0.4, "Hall", size=0.9, decay=0.75, predelay=35)
    p.pad(x=("Bulk Position", 0.5), y=("LFO 2 Depth", 0.5), z=("Chorus", 0.5))
    t.append(p)

    # Ice Shelf: slow creaks in glassy ice: a drawn, jagged LFO shape tilts
    # the spectrum while a stepped LFO cracks through the band levels.
    a = mix((1.0, partials({2: 1.0, 4: 0.7, 8: 0.5, 16: 0.35, 32: 0.2})), (0.3, saw(1.0)))
    p = Preset("Texture", "Ice Shelf", "Creaking glassy ice: a jagged drawn shape bends the colour, steps crack through the bands. "
               "X creak depth, Y crack depth, Z bright reverb.")
    p.spectrum(a)
    p.shape(bands=34, slope=12)
    p.voice(detune=5.0, stereoSpread=0.8)
    p.amp(1.0, 2.0, 0.9, 3.0)
    p.lfo(2, "Drawn", speed=0.18, routes=[("Tilt", 0.5)])
    p.drawn_shape("lfo2", drawn(lambda t: (2 * t - 1) + 0.35 * math.sin(2 * math.pi * 7 * t) * (1 - t)))
    p.lfo(3, "Stepped", speed=0.9, steps=11, routes=[("Band Levels", 0.6)])
    p.stepped_shape("lfo3", stepped([0.8, -0.5, 0.1, 1, -1, 0.4, -0.2, 0.9, -0.7, 0.3, -0.9]))
    p.master_lfo("Sine", speed=0.1, depth_a=0.0, depths=masked(constant(0.6), a), positions=scattered(131, 0, 1),
                 speeds=scattered(132, -1.0, 1.0))
    p.reverb(0.35, "Bright", size=0.75, decay=0.7)
    p.pad(x=("LFO 2 Depth", 0.5), y=("LFO 3 Depth", 0.5), z=("Reverb Level", 0.5))
    t.append(p)

    # Particle Garden: a bed of tiny points of sound: each band pulses at its
    # own rate (the rates rise and fall in a zig-zag across the spectrum), and
    # the echoes and shimmer scatter them.
    a = roughen(saw(0.5, top=36), 141, 0.5)
    p = Preset("Texture", "Particle Garden", "A bed of tiny points: every band pulses at its own rate, "
               "scattered by echoes and shimmer. X rate, Y density, Z shimmer.", "984e7d9e")
    p.spectrum(a)
    p.shape(bands=36, slope=8)
    p.voice(stereoSpread=1.0, chorus=2.0)
    p.amp(0.6, 2.0, 0.9, 2.5)
    p.master_lfo("Sine", speed=1.6, depth_a=1.0,
                 depths=masked(ramp(0.7, 1.0), a),
                 positions=scattered(142, 0, 1),
                 speeds=by_band(lambda n: ((n * 0.37) % 2.0) - 1.0))
    p.delay(0.2, "1/8", feedback=0.4, tone=0.65, mode="Ping Pong")
    p.reverb(0.3, "Shimmer", size=0.7, decay=0.6, shimmer=0.4)
    p.pad(x=("Master LFO Speed", 0.5), y=("Bands", 0.5), z=("Reverb Level", 0.5))
    t.append(p)

    # Pulse Field: rhythmic spectral gating: a synced stepped LFO pulses the
    # band levels, each band at its own phase, so the rhythm runs across the
    # spectrum.
    a = saw(0.9, top=32)
    p = Preset("Texture", "Pulse Field", "Rhythmic gating across the spectrum: each band pulses on its own step. "
               "X pulse depth, Y cutoff, Z echo.")
    p.spectrum(a)
    p.shape(bands=32, slope=10)
    p.voice(stereoSpread=0.8)
    p.amp(0.3, 1.0, 0.9, 1.5)
    p.lfo(2, "Stepped", division="1/1", steps=16, routes=[("Band Levels", 0.9)])
    p.stepped_shape("lfo2", stepped([1, -1, 0.5, -1, 1, -0.5, -1, 0.8, -1, 1, -1, 0.2, 1, -1, 0.6, -1]))
    p.master_lfo("Sine", speed=1.0, depth_a=0.0, depths=masked(constant(0.8), a), positions=travelling(0.75),
                 speeds=constant(0.0))
    p.delay(0.15, "1/16.", feedback=0.3, tone=0.6, mode="Ping Pong")
    p.pad(x=("LFO 2 Depth", 0.5), y=("Cutoff", 0.5), z=("Delay Level", 0.5))
    t.append(p)

    # Radio Ghost: a voice caught between stations: band-limited, crushed,
    # the cutoff drifting as if the dial moved, a tape echo behind.
    p = Preset("Texture", "Radio Ghost", "Between stations: band-limited, crushed, its tuning drifting, a tape echo behind. "
               "X drift, Y crush, Z echo.")
    p.spectrum(mix((1.0, saw(0.8)), (0.4, odd(0.8))))
    p.shape(bands=18, slope=6, bulk=0.5, position=6, width=1.0)
    p.amp(0.4, 1.0, 0.9, 1.5)
    p.lfo(2, "Random", speed=0.35, routes=[("Cutoff", 0.15), ("Bulk Position", 0.1)])
    p.lfo(3, "S&H", speed=3.0, routes=[("Volume", 0.2)])
    p.drive(0.35, "Soft", crush=0.35, tone=0.5, mix=0.6)
    p.delay(0.2, mode="Tape", free=380.0, feedback=0.45, tone=0.4)
    p.eq(low=-8.0, mid=(1400.0, 4.0), cut=3500.0)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Drive Crush", 0.5), z=("Delay Level", 0.5))
    t.append(p)

    # Rain on Tin: a fast patter: sparse high bands struck at random by a fast
    # sample-and-hold, echoing in a plate.
    a = only_up_to(highpass(roughen(saw(0.4), 151, 0.8), 6.0), 44)
    p = Preset("Texture", "Rain on Tin", "Patter of rain on a tin roof: sparse high bands struck at random. "
               "X rain rate, Y tilt, Z echo.")
    p.spectrum(a)
    p.shape(bands=44, slope=10)
    p.voice(stereoSpread=1.0, character=0.2)
    p.amp(0.3, 1.0, 0.9, 1.5)
    p.master_lfo("S&H", speed=8.0, depth_a=1.0, depths=masked(constant(1.0), a), positions=scattered(152, 0, 1),
                 speeds=scattered(153, -1.0, 1.0))
    p.delay(0.12, "1/16", feedback=0.3, tone=0.7, mode="Ping Pong")
    p.reverb(0.22, "Plate", size=0.5, decay=0.5)
    p.pad(x=("Master LFO Speed", 0.5), y=("Tilt", 0.5), z=("Delay Level", 0.5))
    t.append(p)

    # Starling Murmur: a flock turning in the sky: the phases and rates both
    # rise across the bands, so waves of brightness roll through the spectrum
    # and change direction.
    a = saw(0.8, top=40)
    p = Preset("Texture", "Starling Murmur", "A flock turning in the sky: waves of brightness roll through the bands "
               "and change direction. X speed, Y morph, Z depth.")
    p.spectrum(a, odd(0.8, top=40), morph=0.5)
    p.shape(bands=40, slope=12)
    p.voice(stereoSpread=0.9, chorus=4.0)
    p.amp(0.8, 2.0, 0.9, 2.5)
    p.master_lfo("Triangle", speed=0.5, depth_a=0.9, depth_b=-0.9, morph=0.25,
                 depths=masked(constant(0.8), a), positions=travelling(1.5), speeds=ramp(-0.5, 0.5))
    p.reverb(0.3, "Hall", size=0.7, decay=0.6)
    p.pad(x=("Master LFO Speed", 0.5), y=("Morph", 0.5), z=("Master LFO Depth", 0.5))
    t.append(p)

    # Static Bloom: granular static that blooms: a fast sample-and-hold
    # fizzes through every band while the spectral envelope slowly opens from
    # three bands to forty.
    a = roughen(saw(0.7), 161, 0.4)
    p = Preset("Texture", "Static Bloom", "Granular static blooming open: fizzing bands spread from a few to forty. "
               "X fizz rate, Y cutoff, Z fizz depth.")
    p.spectrum(a)
    p.shape(bands=3, slope=6)
    p.voice(stereoSpread=1.0)
    p.amp(0.5, 2.0, 0.9, 2.0)
    p.spectral(4.0, 2.0, 1.0, 2.0, bands=40.0)
    p.master_lfo("S&H", speed=7.0, depth_a=0.9, depths=masked(ramp(0.4, 1.0), a), positions=scattered(162, 0, 1),
                 speeds=scattered(163, -1.0, 1.0))
    p.reverb(0.25, "Hall", size=0.6, decay=0.55)
    p.pad(x=("Master LFO Speed", 0.5), y=("Cutoff", 0.5), z=("Master LFO Depth", 0.5))
    t.append(p)

    # Swarm: insects in the heat: every partial detuned and chorused to the
    # limit, the bands fizzing, a little fuzz.
    a = saw(0.8, top=30)
    p = Preset("Texture", "Swarm", "Insects in the heat: partials detuned to the limit, fizzing and buzzing. "
               "X detune, Y fuzz, Z fizz.")
    p.spectrum(a)
    p.shape(bands=30, slope=10)
    p.voice(detune=25.0, chorus=22.0, stereoSpread=1.0)
    p.amp(0.6, 1.5, 0.9, 1.5)
    p.master_lfo("S&H", speed=10.0, depth_a=0.6, depths=masked(constant(0.5), a), positions=scattered(171, 0, 1),
                 speeds=scattered(172, -1.0, 1.0))
    p.drive(0.2, "Fuzz", tone=0.6, mix=0.4)
    p.pad(x=("Detune", -0.5), y=("Drive Amount", 0.5), z=("Master LFO Depth", 0.5))
    t.append(p)

    # Tidal Glass: slow glassy waves: even harmonics rise and fall slowly,
    # each on its own tide, in a bright reverb.
    a = scale(saw(0.9, top=36), alternating(0.25, 1.0))
    p = Preset("Texture", "Tidal Glass", "Slow glassy waves: the harmonics rise and fall, each on its own tide. "
               "X tide speed, Y odd/even, Z depth.")
    p.spectrum(a)
    p.shape(bands=36, slope=12)
    p.voice(stereoSpread=0.8, detune=3.0)
    p.amp(1.0, 2.0, 0.9, 3.0)
    p.master_lfo("Sine", speed=0.2, depth_a=1.0, depths=masked(constant(0.85), a), positions=scattered(181, 0, 1),
                 speeds=scattered(182, -1.0, 1.0))
    p.reverb(0.35, "Bright", size=0.75, decay=0.7)
    p.pad(x=("Master LFO Speed", 0.5), y=("Odd/Even", 0.5), z=("Master LFO Depth", 0.5))
    t.append(p)

    # Wind Harp: an Aeolian harp in the wind: high harmonics of a string
    # swell in and out one after another as the wind shifts.
    a = formant(highpass(saw(0.5, top=30), 5.0), 12, 6.0, 0.5)
    p = Preset("Texture", "Wind Harp", "Aeolian harp: high harmonics swelling in and out one after another as the wind shifts. "
               "X wind speed, Y tilt, Z reverb.")
    p.spectrum(a)
    p.shape(bands=30, slope=10)
    p.voice(stereoSpread=1.0, chorus=3.0)
    p.amp(1.5, 2.0, 1.0, 3.0)
    p.master_lfo("Random", speed=0.3, depth_a=1.0, depths=masked(constant(1.0), a), positions=scattered(191, 0, 1),
                 speeds=scattered(192, -1.0, 1.0))
    p.reverb(0.4, "Hall", size=0.85, decay=0.75, predelay=30)
    p.pad(x=("Master LFO Speed", 0.5), y=("Tilt", 0.5), z=("Reverb Level", 0.5))
    t.append(p)

    return t
