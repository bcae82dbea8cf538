"""Bell, Brass, Drone, Keys, Lead and Organ recipes."""

from design import (Preset, by_band, constant, drawbars, drawn, formant, harmonic, highpass, lowpass, masked,
                    mix, odd, partials, pulse, ramp, roughen, saw, scattered, stepped, tilt, travelling)


def bells():
    b = []

    # Crystal Bowl: a singing bowl: a sustained ring whose close partials
    # beat slowly (tiny per-band rate offsets) as the bowl is circled.
    a = partials({1: 1.0, 3: 0.55, 6: 0.3, 10: 0.18, 15: 0.08})
    p = Preset("Bell", "Singing Bowl", "Singing bowl: a sustained ring whose partials beat slowly as if circled. "
               "X detune, Y beating speed, Z reverb.")
    p.spectrum(a)
    p.shape(bands=16, slope=4)
    p.voice(detune=3.0, chorus=2.5, stereoSpread=0.5)
    p.amp(0.25, 3.0, 0.6, 4.0)
    p.master_lfo("Sine", speed=0.8, depth_a=0.6, depths=masked(constant(0.45), a), positions=scattered(41, 0, 1),
                 speeds=scattered(42, -0.6, 0.6))
    p.reverb(0.35, "Hall", size=0.75, decay=0.7)
    p.pad(x=("Detune", 0.5), y=("Master LFO Speed", 0.5), z=("Reverb Level", 0.5))
    b.append(p)

    # Glockenhaus: a glockenspiel's bright bar partials (near 1, 2.7, 5.4 and
    # 8.9 times the fundamental, approximated by detuned harmonics 3, 5 and 9),
    # one octave up, with the upper partials dying first.
    p = Preset("Bell", "Glockenhaus", "Glockenspiel: bright bar partials an octave up, the highest dying first. "
               "X detune, Y tilt, Z delay.")
    p.spectrum(partials({1: 1.0, 3: 0.5, 5: 0.35, 9: 0.25, 14: 0.1}))
    p.shape(bands=4, slope=1)
    p.voice(octave=1, detune=20.0)
    p.amp(0.001, 1.6, 0.0, 1.2)
    p.spectral(0.001, 0.4, 0.0, 0.3, bands=14.0)
    p.reverb(0.25, "Plate", size=0.55, decay=0.55)
    p.delay(0.0, "1/8.", feedback=0.3)
    p.pad(x=("Detune", 0.5), y=("Tilt", 0.5), z=("Delay Level", 0.5))
    b.append(p)

    # Temple: a low gong-bell: a dense cluster of stretched partials that
    # roll over each other for seconds.
    a = roughen(partials({1: 1.0, 2: 0.7, 3: 0.6, 5: 0.45, 6: 0.4, 8: 0.3, 11: 0.22, 13: 0.18, 17: 0.1}), 51, 0.3)
    p = Preset("Bell", "Temple", "Low temple bell: stretched partials that roll over each other for seconds. "
               "X detune, Y cutoff, Z roll depth.")
    p.spectrum(a)
    p.shape(bands=8, slope=6)
    p.voice(octave=-1, detune=14.0, stereoSpread=0.5)
    p.amp(0.002, 4.5, 0.0, 4.5)
    p.spectral(0.001, 2.5, 0.0, 2.0, bands=12.0)
    p.master_lfo("Sine", speed=0.5, depth_a=0.5, depths=masked(ramp(0.1, 0.6), a), positions=scattered(52, 0, 1),
                 speeds=scattered(53, -0.7, 0.7))
    p.reverb(0.35, "Hall", size=0.85, decay=0.75, predelay=15)
    p.pad(x=("Detune", 0.5), y=("Cutoff", 0.5), z=("Master LFO Depth", 0.5))
    b.append(p)

    # Tin Chime: a small, bright, slightly tinny chime with an echo; the
    # character control adds the metallic edge.
    p = Preset("Bell", "Tin Chime", "Small tinny chime with a metallic edge and a dotted echo. "
               "X character, Y odd/even, Z echo.")
    p.spectrum(partials({1: 1.0, 4: 0.5, 7: 0.4, 11: 0.25}))
    p.shape(bands=11, slope=3)
    p.voice(octave=1, detune=11.0, character=0.4)
    p.amp(0.001, 0.8, 0.0, 0.6)
    p.delay(0.2, "1/8.", feedback=0.3, tone=0.7)
    p.reverb(0.15, "Room", size=0.4, decay=0.4)
    p.pad(x=("Character", 0.5), y=("Odd/Even", 0.5), z=("Delay Level", 0.5))
    b.append(p)

    # Vesper: an evening church bell: strike, hum and the drawn-out minor
    # third above (bands 2, 3, 5, 6, 8 detuned apart), long and slow to die.
    p = Preset("Bell", "Vesper", "Evening church bell: strike, hum and a long minor-third ring. "
               "X detune, Y cutoff, Z reverb.")
    p.spectrum(partials({1: 0.7, 2: 1.0, 3: 0.5, 5: 0.6, 6: 0.35, 8: 0.3, 12: 0.12}))
    p.shape(bands=12, slope=5)
    p.voice(detune=16.0, stereoSpread=0.4)
    p.amp(0.001, 4.0, 0.0, 4.0)
    p.spectral(0.001, 0.6, 0.3, 1.0, bands=10.0)
    p.reverb(0.35, "Hall", size=0.8, decay=0.7, predelay=20)
    p.pad(x=("Detune", 0.5), y=("Cutoff", 0.5), z=("Reverb Level", 0.5))
    b.append(p)

    # Wind Chime: high chimes that each land somewhere else in the stereo
    # field and trail off into a shimmering reverb.
    p = Preset("Bell", "Wind Chime", "High chimes, each landing somewhere else in the stereo field, trailing into shimmer. "
               "X pan spread, Y detune, Z shimmer.")
    p.spectrum(partials({1: 1.0, 3: 0.4, 6: 0.35, 9: 0.2, 13: 0.12}))
    p.shape(bands=13, slope=4)
    p.voice(octave=1, detune=13.0, stereoSpread=0.6)
    p.amp(0.001, 2.2, 0.0, 2.0)
    p.lfo(3, "S&H", speed=0.3, per_note=True, routes=[("Pan", 0.7)])
    p.reverb(0.35, "Shimmer", size=0.7, decay=0.65, shimmer=0.4)
    p.pad(x=("LFO 3 Depth", 0.5), y=("Detune", 0.5), z=("Reverb Level", 0.5))
    b.append(p)

    return b


def brass():
    b = []

    # Flugel: soft, round brass; the vibrato arrives after half a second, as
    # a player would add it (envelope 4 raises LFO 2's depth).
    p = Preset("Brass", "Flugel", "Soft round brass whose vibrato blooms after half a second. "
               "X cutoff, Y formant, Z more vibrato.")
    p.spectrum(lowpass(saw(1.1), 8, 2.0))
    p.shape(bands=5, slope=3)
    p.amp(0.07, 0.6, 0.85, 0.3)
    p.spectral(0.09, 0.5, 0.6, 0.3, bands=9.0)
    p.lfo(2, "Sine", speed=5.2, per_note=True, routes=[("Pitch", 0.0)])
    p.env(4, 0.9, 1.0, 1.0, 0.3, routes=[("LFO 2 Depth", 0.14)])
    p.reverb(0.18, "Hall", size=0.5, decay=0.5)
    p.pad(x=("Cutoff", 0.5), y=("Bulk Height", 0.5), z=("LFO 2 Depth", 0.2))
    b.append(p)

    # Herald: bright, blaring brass section: the spectral envelope swells the
    # band count at every note, the pitch scoops up into place, the chorus
    # makes a section of it.
    p = Preset("Brass", "Herald", "Blaring brass section: bands swell at every note, the pitch scoops into place. "
               "X cutoff, Y character, Z vibrato (mod wheel).")
    p.spectrum(saw(0.9))
    p.shape(bands=6, slope=4)
    p.voice(chorus=5.0, stereoSpread=0.4)
    p.amp(0.04, 0.5, 0.8, 0.25)
    p.spectral(0.07, 0.4, 0.55, 0.25, bands=26.0, slope=4.0)
    p.env(3, 0.001, 0.09, 0.0, 0.1, routes=[("Pitch", -0.15)])
    p.lfo(2, "Sine", speed=5.5, per_note=True, routes=[("Pitch", 0.0)])
    p.comp(0.3, attack=10.0, release=120.0)
    p.reverb(0.18, "Hall", size=0.55, decay=0.5)
    p.pad(x=("Cutoff", 0.5), y=("Character", 0.4), z=("LFO 2 Depth", 0.2))
    b.append(p)

    # Muted Horn: a horn with a mute: a low nasal formant, fewer bands, a
    # softer attack.
    p = Preset("Brass", "Muted Horn", "Muted horn: low nasal formant, soft attack. "
               "X moves the mute, Y cutoff, Z vibrato.")
    p.spectrum(saw(1.0))
    p.shape(bands=10, slope=5, bulk=0.4, position=3, width=1.5)
    p.amp(0.06, 0.5, 0.8, 0.25)
    p.spectral(0.08, 0.5, 0.4, 0.3, bands=8.0, position=3.0)
    p.lfo(2, "Sine", speed=5.0, per_note=True, routes=[("Pitch", 0.0)])
    p.reverb(0.18, "Room", size=0.5, decay=0.5)
    p.pad(x=("Bulk Position", 0.5), y=("Cutoff", 0.5), z=("LFO 2 Depth", 0.2))
    b.append(p)

    return b


def drones():
    d = []

    # Deep Field: spacious and slow: a free formant circles (LFOs 2 and 3 a
    # quarter turn apart move its position and width) inside a shimmer reverb.
    p = Preset("Drone", "Deep Field", "Spacious drone: a free formant circles slowly inside a shimmer reverb. "
               "X circle depth, Y cutoff, Z shimmer.")
    p.spectrum(saw(1.0))
    p.shape(bands=30, slope=12, bulk=0.35, position=12, width=3.0, free=True)
    p.voice(stereoSpread=1.0, chorus=5.0)
    p.amp(2.5, 2.0, 1.0, 5.0)
    p.lfo(2, "Sine", speed=0.05, routes=[("Bulk Position", 0.16)])
    p.lfo(3, "Triangle", speed=0.07, routes=[("Bulk Width", 0.2), ("Tilt", 0.2)])
    p.reverb(0.4, "Shimmer", size=0.85, decay=0.8, shimmer=0.45, predelay=50)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Cutoff", 0.5), z=("Reverb Level", 0.5))
    d.append(p)

    # Monolith: a huge dark drone an octave down; every band wanders at its
    # own slow rate, so it never repeats.
    a = lowpass(saw(0.9), 20, 1.5)
    p = Preset("Drone", "Monolith", "Huge dark drone an octave down; every band wanders at its own slow rate. "
               "X wander speed, Y cutoff, Z wander depth.")
    p.spectrum(a, odd(1.0), morph=0.3)
    p.shape(bands=28, slope=12)
    p.voice(octave=-1, chorus=4.0, stereoSpread=0.7)
    p.amp(3.0, 2.0, 1.0, 5.0)
    p.master_lfo("Random", speed=0.12, depth_a=0.8, depths=masked(constant(0.6), a), positions=scattered(61, 0, 1),
                 speeds=scattered(62, -1.0, 1.0))
    p.lfo(2, "Sine", speed=0.05, routes=[("Cutoff", 0.08), ("Morph", 0.3)])
    p.reverb(0.4, "Hall", size=0.9, decay=0.8, predelay=40)
    p.pad(x=("Master LFO Speed", 0.5), y=("Cutoff", 0.5), z=("Master LFO Depth", 0.5))
    d.append(p)

    # Tundra: a cold, thin, high drone of odd harmonics over a long tape echo;
    # a stepped random LFO shifts its tilt now and then like wind.
    p = Preset("Drone", "Tundra", "Cold, thin drone over a long tape echo; the wind shifts its colour now and then. "
               "X echo feedback, Y odd/even, Z tilt.")
    p.spectrum(odd(0.8, top=31))
    p.shape(bands=30, slope=14)
    p.voice(stereoSpread=0.8, detune=2.0)
    p.amp(2.0, 2.0, 1.0, 4.0)
    p.lfo(2, "S&H", speed=0.2, routes=[("Tilt", 0.35)])
    p.delay(0.25, mode="Tape", free=700.0, feedback=0.6, tone=0.45)
    p.reverb(0.3, "Hall", size=0.8, decay=0.7)
    p.pad(x=("Delay Feedback", 0.5), y=("Odd/Even", 0.5), z=("Tilt", 0.5))
    d.append(p)

    return d


def keys():
    k = []

    # Clavier: a clavinet-like funk key: a narrow pulse spectrum with its
    # comb of notches, a snappy formant envelope, short and percussive.
    p = Preset("Keys", "Clavier", "Funky clavinet-style key: a narrow pulse snapped by a formant envelope. "
               "X pulse colour, Y cutoff, Z drive.")
    p.spectrum(pulse(0.15, 0.9))
    p.shape(bands=30, slope=8, bulk=0.3, position=8, width=2.0)
    p.amp(0.001, 0.9, 0.25, 0.07)
    p.spectral(0.001, 0.3, 0.2, 0.1, position=10.0, height=0.3)
    p.drive(0.15, "Soft", tone=0.85, mix=0.5)
    p.pad(x=("Bulk Position", 0.5), y=("Cutoff", 0.5), z=("Drive Amount", 0.5))
    k.append(p)

    # Felt Piano: a soft upright with felt on the hammers: bright for an
    # instant, then mellowing; slightly stretched partials.
    p = Preset("Keys", "Felt Piano", "Soft felted upright: a brief brightness that mellows, slightly stretched. "
               "X cutoff, Y detune, Z and velocity brighten.")
    p.spectrum(saw(1.5))
    p.shape(bands=6, slope=4)
    p.voice(detune=1.5, stereoSpread=0.3)
    p.amp(0.002, 3.0, 0.0, 0.4, velocity=0.9)
    p.spectral(0.001, 1.2, 0.1, 0.4, bands=24.0)
    p.reverb(0.2, "Room", size=0.5, decay=0.45)
    p.pad(x=("Cutoff", 0.5), y=("Detune", 0.5), z=("Bands", 0.4), z_velocity=0.5)
    k.append(p)

    # Tines: an electric piano: a bell-like tine partial at band 7 that
    # decays fast over a mellow body, and a slow stereo tremolo.
    p = Preset("Keys", "Tines", "Electric piano: a bell-like tine over a mellow body, with a stereo tremolo. "
               "X tine, Y tremolo speed, Z drive.")
    p.spectrum(partials({1: 1.0, 2: 0.3, 3: 0.08, 7: 0.25, 8: 0.1}))
    p.shape(bands=8, slope=2, bulk=0.0, position=7, width=1.0)
    p.voice(chorus=3.0, stereoSpread=0.3)
    p.amp(0.001, 2.5, 0.25, 0.35)
    p.spectral(0.001, 0.25, 0.0, 0.2, height=0.4)
    p.lfo(2, "Sine", speed=4.0, routes=[("Pan", 0.35)])
    p.drive(0.2, "Soft", tone=0.8, mix=0.5)
    p.reverb(0.15, "Room", size=0.45, decay=0.45)
    p.pad(x=("Bulk Height", 0.5), y=("LFO 2 Depth", 0.5), z=("Drive Amount", 0.5))
    k.append(p)

    # Toy Piano: a small struck rod: a few clanging stretched partials, an
    # octave up, short.
    p = Preset("Keys", "Toy Piano", "Toy piano: a few clanging stretched partials, an octave up, short. "
               "X detune, Y character, Z echo.")
    p.spectrum(partials({1: 1.0, 3: 0.45, 6: 0.3, 8: 0.15}))
    p.shape(bands=8, slope=2)
    p.voice(octave=1, detune=18.0, character=0.15)
    p.amp(0.001, 0.9, 0.0, 0.3)
    p.reverb(0.15, "Room", size=0.35, decay=0.35)
    p.delay(0.0, "1/8", feedback=0.25)
    p.pad(x=("Detune", 0.5), y=("Character", 0.5), z=("Delay Level", 0.5))
    k.append(p)

    return k


def leads():
    l_ = []

    # Arc Light: a buzzing, bright saw lead: detuned partials, chorus and a
    # touch of fuzz; the mod wheel adds vibrato.
    p = Preset("Lead", "Arc Light", "Buzzing bright saw lead with detune, chorus and fuzz; mod wheel for vibrato. "
               "X cutoff, Y fuzz, Z vibrato.")
    p.spectrum(saw(0.85))
    p.shape(bands=22, slope=10)
    p.voice(mono=True, glide=0.04, detune=8.0, chorus=6.0)
    p.amp(0.005, 0.4, 0.85, 0.2)
    p.lfo(2, "Sine", speed=5.8, routes=[("Pitch", 0.0)])
    p.drive(0.3, "Fuzz", tone=0.7, mix=0.4)
    p.comp(0.4, attack=8.0, release=100.0)
    p.delay(0.12, "1/8.", feedback=0.3, tone=0.6)
    p.pad(x=("Cutoff", 0.5), y=("Drive Amount", 0.5), z=("LFO 2 Depth", 0.2))
    l_.append(p)

    # Comet: a lead with a long portamento tail and a bright spectral flash
    # at every note, trailing ping-pong echoes.
    p = Preset("Lead", "Comet", "Gliding lead: a bright flash at every note and trailing ping-pong echoes. "
               "X bends, Y cutoff, Z echo feedback.")
    p.spectrum(mix((1.0, saw(1.0)), (0.5, odd(1.0))))
    p.shape(bands=10, slope=6)
    p.voice(mono=True, glide=0.22, chorus=4.0)
    p.amp(0.01, 0.5, 0.8, 0.3)
    p.spectral(0.005, 0.35, 0.3, 0.3, bands=20.0)
    p.delay(0.22, "1/8.", feedback=0.45, tone=0.6, mode="Ping Pong")
    p.reverb(0.15, "Hall", size=0.6, decay=0.5)
    p.pad(x=("Pitch", 0.5), y=("Cutoff", 0.5), z=("Delay Feedback", 0.5))
    l_.append(p)

    # Firefly: a small square lead whose formant flickers at random, like a
    # light going on and off in the dark.
    p = Preset("Lead", "Firefly", "Small square lead with a flickering formant, like a light in the dark. "
               "X flicker, Y odd/even, Z vibrato.")
    p.spectrum(odd(1.0, top=25))
    p.shape(bands=25, slope=8, bulk=0.3, position=7, width=2.0)
    p.voice(mono=True, glide=0.03)
    p.amp(0.004, 0.4, 0.8, 0.2)
    p.lfo(2, "Random", speed=6.0, routes=[("Bulk Height", 0.35)])
    p.lfo(3, "Sine", speed=5.5, routes=[("Pitch", 0.0)])
    p.reverb(0.15, "Room", size=0.45, decay=0.45)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Odd/Even", 0.5), z=("LFO 3 Depth", 0.2))
    l_.append(p)

    # Glider: a sine-like, soft lead with a slow portamento and a vibrato that
    # arrives late; a tape echo behind it.
    p = Preset("Lead", "Glider", "Soft sine-like lead with slow portamento and a late-arriving vibrato over tape echo. "
               "X tilt, Y glide, Z vibrato.")
    p.spectrum(partials({1: 1.0, 2: 0.25, 3: 0.12, 4: 0.04}))
    p.shape(bands=4, slope=2)
    p.voice(mono=True, glide=0.18)
    p.amp(0.02, 0.5, 0.9, 0.35)
    p.lfo(2, "Sine", speed=5.0, per_note=True, routes=[("Pitch", 0.0)])
    p.env(4, 0.7, 0.5, 1.0, 0.3, routes=[("LFO 2 Depth", 0.12)])
    p.delay(0.2, mode="Tape", free=420.0, feedback=0.4, tone=0.45)
    p.pad(x=("Tilt", 0.5), y=("Bands", 0.4), z=("LFO 2 Depth", 0.2))
    l_.append(p)

    # Grass Snake: a slithering, hissing lead: LFO 2 swings the odd/even
    # balance and nudges the formant, the spectral envelope lifts a formant at
    # each note, a plate reverb behind.
    p = Preset("Lead", "Grass Snake", "Slithering lead: LFO 2 swings odd against even, each note hisses open "
               "through the spectral envelope. X odd/even, Y formant, Z vibrato.", "3b338258")
    p.spectrum(saw(0.9))
    p.shape(bands=10, slope=5, bulk=0.2, position=9, width=2.0)
    p.voice(mono=True, glide=0.06, stereoSpread=0.3)
    p.amp(0.01, 0.6, 0.8, 0.3)
    p.spectral(0.05, 0.6, 0.5, 0.4, bands=20.0, position=6.0, height=0.3)
    p.lfo(2, "Triangle", speed=3.2, routes=[("Odd/Even", 0.55), ("Bulk Position", 0.08)])
    p.lfo(3, "Sine", speed=5.6, routes=[("Pitch", 0.0)])
    p.reverb(0.25, "Plate", size=0.55, decay=0.55, predelay=40)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Bulk Position", 0.5), z=("LFO 3 Depth", 0.2))
    l_.append(p)

    # Hornet: an angry buzzing lead of odd harmonics screaming through the
    # drive, with a fast flutter.
    p = Preset("Lead", "Hornet", "Angry buzzing lead: odd harmonics screaming, with a fast flutter. "
               "X drive, Y flutter, Z vibrato.")
    p.spectrum(odd(0.7, top=35))
    p.shape(bands=35, slope=10)
    p.voice(mono=True, glide=0.02)
    p.amp(0.003, 0.3, 0.9, 0.15)
    p.lfo(2, "Triangle", speed=8.0, routes=[("Volume", 0.15)])
    p.lfo(3, "Sine", speed=6.0, routes=[("Pitch", 0.0)])
    p.drive(0.3, "Scream", tone=0.7, mix=0.5)
    p.pad(x=("Drive Amount", 0.5), y=("LFO 2 Depth", 0.5), z=("LFO 3 Depth", 0.2))
    l_.append(p)

    # Kestrel: a sharp hunting lead: envelope 3 swoops the formant down from
    # high at every note ("yow"), quick glide between notes.
    p = Preset("Lead", "Kestrel", "Sharp swooping lead: every note says yow as the formant dives. "
               "X formant, Y resonance, Z swoop depth.")
    p.spectrum(saw(0.85))
    p.shape(bands=24, slope=8, bulk=0.45, position=5, width=1.8)
    p.voice(mono=True, glide=0.04)
    p.amp(0.004, 0.5, 0.85, 0.2)
    p.env(3, 0.001, 0.3, 0.0, 0.2, routes=[("Bulk Position", 0.28)])
    p.reverb(0.15, "Plate", size=0.45, decay=0.5)
    p.pad(x=("Bulk Position", 0.5), y=("Resonance", 0.4), z=("Bulk Height", 0.5))
    l_.append(p)

    # Neon Tube: a humming lead that pulses between odd and even harmonics in
    # sixteenths, like a flickering tube.
    p = Preset("Lead", "Neon Tube", "Humming lead pulsing between odd and even harmonics in sixteenths. "
               "X pulse depth, Y cutoff, Z chorus.")
    p.spectrum(saw(0.9))
    p.shape(bands=20, slope=8)
    p.voice(mono=True, glide=0.03, chorus=4.0, voiceDrive=0.3)
    p.amp(0.005, 0.4, 0.85, 0.2)
    p.lfo(2, "Square", division="1/16", routes=[("Odd/Even", 0.5)])
    p.comp(0.35, attack=10.0, release=120.0)
    p.reverb(0.12, "Room", size=0.4, decay=0.4)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Cutoff", 0.5), z=("Chorus", 0.5))
    l_.append(p)

    # Quicksilver: a fast, bright, driven lead with a quick glide and a dotted
    # quarter echo: made for runs.
    p = Preset("Lead", "Quicksilver", "Fast bright driven lead with a quick glide and dotted echo, made for runs. "
               "X drive, Y cutoff, Z vibrato.")
    p.spectrum(saw(0.9))
    p.shape(bands=16, slope=8)
    p.voice(mono=True, glide=0.03, character=0.2)
    p.amp(0.002, 0.3, 0.85, 0.15)
    p.spectral(0.001, 0.2, 0.4, 0.1, bands=14.0)
    p.lfo(2, "Sine", speed=6.2, routes=[("Pitch", 0.0)])
    p.drive(0.35, "Roar", tone=0.75, mix=0.5)
    p.comp(0.45, attack=6.0, release=90.0)
    p.delay(0.15, "1/4.", feedback=0.35, tone=0.6)
    p.pad(x=("Drive Amount", 0.5), y=("Cutoff", 0.5), z=("LFO 2 Depth", 0.2))
    l_.append(p)

    # Reedpipe: a nasal double-reed lead: odd harmonics with a fixed low
    # formant, a breathy attack and a gentle vibrato on the wheel.
    p = Preset("Lead", "Reedpipe", "Nasal double-reed lead with a breathy attack; vibrato on the mod wheel. "
               "X formant, Y odd/even, Z vibrato.")
    p.spectrum(mix((1.0, odd(1.0, even=0.35, top=20)), (0.15, highpass(saw(0.5), 12))))
    p.shape(bands=20, slope=8, bulk=0.45, position=4, width=2.0)
    p.amp(0.04, 0.3, 0.9, 0.15)
    p.spectral(0.03, 0.15, 0.0, 0.1, bands=10.0)
    p.lfo(2, "Sine", speed=5.3, per_note=True, routes=[("Pitch", 0.0)])
    p.reverb(0.18, "Room", size=0.5, decay=0.5)
    p.pad(x=("Bulk Position", 0.5), y=("Odd/Even", 0.5), z=("LFO 2 Depth", 0.2))
    l_.append(p)

    # Whistler: a pure whistle, almost one sine, with a natural vibrato and a
    # little breath in the upper bands.
    a = mix((1.0, partials({1: 1.0, 2: 0.08})), (0.08, highpass(saw(0.3, top=30), 15)))
    p = Preset("Lead", "Whistler", "Pure whistle with natural vibrato and a little breath. "
               "X breath, Y tilt, Z more vibrato.")
    p.spectrum(a)
    p.shape(bands=30, slope=10)
    p.voice(mono=True, glide=0.07)
    p.amp(0.03, 0.3, 0.9, 0.2)
    p.master_lfo("S&H", speed=9.0, depth_a=1.0, depths=masked(by_band(lambda n: 0.9 if n > 10 else 0.0), a),
                 positions=scattered(81, 0, 1), speeds=scattered(82, -1.0, 1.0))
    p.lfo(2, "Sine", speed=5.4, routes=[("Pitch", 0.1)])
    p.reverb(0.2, "Hall", size=0.6, decay=0.5)
    p.pad(x=("Master LFO Depth", 0.5), y=("Tilt", 0.4), z=("LFO 2 Depth", 0.15))
    l_.append(p)

    # Zephyr: a breathy flute: the lowest bands carry the tone, the upper
    # bands flicker fast like air; the breath swells in with the attack.
    a = mix((1.0, partials({1: 1.0, 2: 0.35, 3: 0.15})), (0.12, highpass(saw(0.2, top=40), 8)))
    p = Preset("Lead", "Zephyr", "Breathy flute: a soft tone with air flickering above it. "
               "X breath, Y formant, Z vibrato.")
    p.spectrum(a)
    p.shape(bands=40, slope=14)
    p.voice(stereoSpread=0.2)
    p.amp(0.06, 0.3, 0.85, 0.25)
    p.master_lfo("Random", speed=7.0, depth_a=1.0, depths=masked(by_band(lambda n: 0.8 if n > 4 else 0.0), a),
                 positions=scattered(91, 0, 1), speeds=scattered(92, -1.0, 1.0))
    p.lfo(2, "Sine", speed=5.0, per_note=True, routes=[("Pitch", 0.0)])
    p.reverb(0.22, "Hall", size=0.55, decay=0.5)
    p.pad(x=("Master LFO Depth", 0.5), y=("Bulk Height", 0.4), z=("LFO 2 Depth", 0.2))
    l_.append(p)

    return l_


def organs():
    o = []

    # Calliope: steam whistles: breathy sine pipes with a wobbly, slightly
    # uneven vibrato, a plate reverb for the fairground.
    p = Preset("Organ", "Calliope", "Steam calliope: breathy whistle pipes with a wobbly vibrato. "
               "X breath, Y vibrato depth, Z reverb.")
    p.spectrum(mix((1.0, partials({1: 1.0, 2: 0.3, 3: 0.08, 4: 0.1})), (0.05, highpass(saw(0.4, top=24), 6))))
    p.shape(bands=24, slope=8)
    p.amp(0.03, 0.3, 0.95, 0.12)
    p.lfo(2, "Sine", speed=6.5, routes=[("Pitch", 0.1)])
    p.reverb(0.2, "Plate", size=0.5, decay=0.5)
    p.pad(x=("Tilt", 0.4), y=("LFO 2 Depth", 0.4), z=("Reverb Level", 0.5))
    o.append(p)

    # Chapel: a small positive organ: flute stops (8', 4', 2') with a quick
    # chiff at the start of each pipe, in a small stone room.
    p = Preset("Organ", "Chapel", "Small chapel organ: flute stops with a chiff at each pipe's start. "
               "X adds the 2', Y tilts, Z room.")
    p.spectrum(drawbars({1: 8, 2: 6, 4: 5, 3: 2}))
    p.shape(bands=6, slope=2, bulk=0.0, position=4, width=1.5)
    p.amp(0.03, 0.2, 1.0, 0.2)
    p.spectral(0.001, 0.08, 0.0, 0.05, height=0.35)
    p.reverb(0.2, "Room", size=0.55, decay=0.55)
    p.pad(x=("Bands", 0.3), y=("Tilt", 0.4), z=("Reverb Level", 0.5))
    o.append(p)

    # Drawbars: a tonewheel organ (888000000 plus 2nd-harmonic percussion)
    # through a spinning speaker (LFO 2 pans and choruses) and a little
    # overdrive.
    p = Preset("Organ", "Drawbars", "Tonewheel organ with percussion, spinning speaker and light overdrive. "
               "X rotor speed, Y drive, Z percussion.")
    p.spectrum(drawbars({1: 8, 2: 8, 3: 8}))
    p.shape(bands=8, slope=1, bulk=0.0, position=6, width=0.8, free=True)
    p.voice(octave=-1)
    p.amp(0.005, 0.2, 1.0, 0.08)
    p.spectral(0.001, 0.3, 0.0, 0.05, height=0.45)
    p.lfo(2, "Sine", speed=6.8, routes=[("Pan", 0.3), ("Chorus", 0.12)])
    p.drive(0.3, "Soft", tone=0.8, mix=0.5)
    p.reverb(0.12, "Room", size=0.4, decay=0.4)
    p.pad(x=("LFO 2 Depth", 0.5), y=("Drive Amount", 0.5), z=("Bulk Height", 0.5))
    o.append(p)

    # Harmonium: a reed organ whose bellows never blow quite evenly: a reedy
    # spectrum, a slow breathing of the volume and a soft attack.
    p = Preset("Organ", "Harmonium", "Reed organ breathing with its bellows: reedy, soft-edged. "
               "X formant, Y breathing, Z chorus.")
    p.spectrum(saw(1.1, top=30))
    p.shape(bands=30, slope=10, bulk=0.3, position=5, width=2.5)
    p.voice(chorus=3.0)
    p.amp(0.12, 0.3, 0.95, 0.2)
    p.lfo(2, "Sine", speed=0.3, routes=[("Volume", 0.08)])
    p.reverb(0.15, "Room", size=0.45, decay=0.45)
    p.pad(x=("Bulk Position", 0.5), y=("LFO 2 Depth", 0.5), z=("Chorus", 0.5))
    o.append(p)

    # Rome: a grand church organ: a principal chorus with mixtures (an octave
    # down, so band 1 is the 16' stop), a chiff that lights up the upper
    # ranks at each pipe's start, a big hall and a shaped EQ.
    p = Preset("Organ", "Rome", "Grand church organ: principal chorus with mixtures, a chiff in the upper ranks, "
               "a great hall. X mixtures, Y tilt, Z reverb.", "346dcf26")
    p.spectrum(drawbars({1: 6, 2: 8, 3: 5, 4: 7, 6: 6, 8: 6, 12: 5, 16: 5, 10: 3}))
    p.shape(bands=16, slope=2, bulk=0.0, position=12, width=4.0)
    p.voice(octave=-1, stereoSpread=0.5)
    p.amp(0.05, 0.2, 1.0, 0.45)
    p.spectral(0.002, 0.12, 0.0, 0.05, height=0.4)
    p.master_lfo("Sine", speed=0.3, depth_a=0.15, depths=masked(ramp(0.0, 0.5), constant(1.0)),
                 positions=travelling(4.0))
    p.reverb(0.35, "Hall", size=0.9, decay=0.75, predelay=25)
    p.eq(low=3.0, mid=(1200.0, -2.0), high=(6000.0, 2.0), cut=12000.0)
    p.pad(x=("Bands", 0.4), y=("Tilt", 0.4), z=("Reverb Level", 0.5))
    o.append(p)

    return o
