// A small band and a sequencer for the board's music: scores are rows of notes
// {beat, length, pitch, velocity} played at a tempo (with swing) by instruments that each
// render one note, or, for the voices that slide from note to note (a singer, a flute, a
// trombone), a whole line at once.
#pragma once

#include <string_view>
#include <vector>

#include "dsp.h"
#include "formant_voice.h"

namespace soundgen::band {

// One note of a score: when (in beats), how long (beats), which (MIDI number, 60 = C4, may be
// fractional) and how hard (0..1).
struct Note {
    double beat;
    double length;
    double pitch;
    double velocity;
};
using Notes = std::vector<Note>;

// When each beat falls. `swing` 0 plays eighths straight; 1/3 plays them as triplets.
struct Tempo {
    double bpm = 120;
    double swing = 0;
    double At(double beat) const;                   // seconds from the start
    double Span(double beat, double length) const;  // seconds a note lasts
};

// A note's pitch by name: "C4" is 60, "F#3", "Bb5".
double Pitch(std::string_view name);

// A phrase written as text, notes one after another from `beat`: "E5/1.5 F5/.5 r/1 C4+E4+G4/2"
// (pitch/length in beats, "r" a rest, "+" a chord). A trailing "!" accents a note, a
// trailing "'" plays it short (half its length) without moving what follows.
Notes Seq(double beat, std::string_view text, double velocity);
// A chord: each pitch for the same span.
Notes Chord(double beat, double length, std::string_view pitches, double velocity);
// A roll: strokes `every` beats from v0 to v1 in strength.
Notes Roll(double beat, double length, double pitch, double v0, double v1, double every = 0.125);
// The same notes moved in time or pitch.
Notes Shift(Notes notes, double beats, double semitones = 0);
void Add(Notes& to, const Notes& more);

// What an instrument is asked to play: a pitch, how long the key is held, how hard.
struct Strike {
    double hz;
    double seconds;
    double velocity;
};
using Instrument = Mono (*)(const Strike&, Rng&);

// Where a part sits in the mix: Play(mix, t, notes, Brass, rng, {.gain = 0.4, .pan = -0.3}).
struct Place {
    double gain = 1;   // the level of a note at full velocity
    double pan = 0;    // -1 left, 0 centre, 1 right
    double width = 0;  // how far the notes spread at random about `pan`
};
// Plays every note of a part into `mix`.
void Play(Stereo& mix, const Tempo& tempo, const Notes& notes, Instrument instrument, Rng& rng,
          const Place& place);

// Instruments, one note each. Each returns its note with its own ring after the key is let go.
Mono Brass(const Strike& s, Rng& rng);          // a trumpet or horn section, bright when hard
Mono MutedBrass(const Strike& s, Rng& rng);     // darker, rounder (horns, low trombones)
Mono Strings(const Strike& s, Rng& rng);        // a bowed section, slow swell
Mono StringsLegato(const Strike& s, Rng& rng);  // the section playing a melody
Mono StringsStab(const Strike& s, Rng& rng);    // short hard bowing
Mono Tremolo(const Strike& s, Rng& rng);        // bows shaking on the string
Mono Piano(const Strike& s, Rng& rng);
Mono EPiano(const Strike& s, Rng& rng);  // tine electric piano
Mono Glockenspiel(const Strike& s, Rng& rng);
Mono Celesta(const Strike& s, Rng& rng);
Mono ChurchBell(const Strike& s, Rng& rng);  // a tuned bell, its hum and tierce beating
Mono Vibes(const Strike& s, Rng& rng);
Mono Pluck(const Strike& s, Rng& rng);       // a plucked string (harp, guitar)
Mono PowerChord(const Strike& s, Rng& rng);  // an overdriven guitar
Mono Lead(const Strike& s, Rng& rng);        // a synth lead
Mono SquareLead(const Strike& s, Rng& rng);  // a hollow chiptune-like lead
Mono Bass(const Strike& s, Rng& rng);        // a synth bass with a plucky filter
Mono PickBass(const Strike& s, Rng& rng);    // a round electric bass
Mono Pad(const Strike& s, Rng& rng);         // a soft synth pad
Mono Choir(const Strike& s, Rng& rng);       // a choir on "ah"
Mono Timpani(const Strike& s, Rng& rng);
// Drums: the pitch is ignored.
Mono Kick(const Strike& s, Rng& rng);
Mono Snare(const Strike& s, Rng& rng);
Mono HiHat(const Strike& s, Rng& rng);  // closed; held longer it opens
Mono Crash(const Strike& s, Rng& rng);
Mono Shaker(const Strike& s, Rng& rng);
Mono Clap(const Strike& s, Rng& rng);
Mono Boom(const Strike& s, Rng& rng);  // a deep cinematic hit

// Voices that play a whole line, gliding from note to note (notes that touch are slurred).
struct Singer {
    Talker talker = Talker::Woman;
    double vibrato = 0.015;  // depth, as a fraction of the pitch
    double breath = 0.2;     // breath noise within the voiced sound, 0 .. 1
    int voices = 1;          // more than one: a small choir
};
Mono Sing(const Tempo& tempo, const Notes& notes, const Singer& singer, Rng& rng,
          Vowel vowel = Vowel::A);
Mono Flute(const Tempo& tempo, const Notes& notes, Rng& rng, double breath = 0.12);
// A trombone with a plunger mute that opens ("wah") over each note.
Mono Trombone(const Tempo& tempo, const Notes& notes, Rng& rng, double wobble = 0);

}  // namespace soundgen::band
