// A formant voice: a glottal pulse train (with jitter, shimmer and breath noise) through a
// cascade of five formant resonators, plus a parallel bank for hiss. Every parameter follows a
// track over time, so one call can sing a vowel, laugh a "ha", sob, moan or scream.
//
//   VoiceTrack v;
//   v.seconds = 1.0;
//   v.f0 = {{0, 220}, {1, 180}};                        // Hz, points (time s, value)
//   v.amp = {{0, 0}, {0.05, 1}, {0.8, 1}, {1, 0}};      // overall level
//   v.voicing = {{0, 0}, {0.08, 1}};                    // "h" then voiced: a "ha"
//   v.vowels = {{0, VowelOf(Vowel::A, Talker::Woman)}};  // formants, blended between keys
//   Mono x = Voice(v, ctx.rng);
//
// Tracks are Points as for Line() in dsp.h: linear between points, held before the first and
// after the last; an empty track takes the default written beside it.
#pragma once

#include <array>
#include <vector>

#include "dsp.h"

namespace soundgen {

enum class Talker { Man, Woman, Child };
enum class Vowel { A, E, I, O, U, Schwa };

// Five formants: centre frequencies and bandwidths in Hz.
struct Formants {
    std::array<double, 5> freq;
    std::array<double, 5> bw;
};

Formants VowelOf(Vowel vowel, Talker talker);
double UsualF0(Talker talker);  // a speaking pitch: 115, 210, 290 Hz
// Between two sets: 0 gives a, 1 gives b.
Formants Blend(const Formants& a, const Formants& b, double t);
// Every formant times `factor`: above 1 a smaller head, below 1 a bigger one (a giant, a dog).
Formants Scaled(const Formants& f, double factor);

struct FormantKey {
    double t;  // seconds
    Formants formants;
};

struct VoiceTrack {
    double seconds = 1.0;        // the length of the result (a tail of the resonators is not added)
    std::vector<Point> f0;       // Hz; default 150
    Mono pitch;                  // Hz per sample, where given in place of f0 (a sung line)
    std::vector<Point> amp;      // overall level, 0 .. 1; default 1
    std::vector<Point> voicing;  // 1 voiced, 0 only breath (an "h", a whisper); default 1
    std::vector<Point> breath;   // breath noise within the voiced sound, 0 .. 1; default 0.15
    std::vector<Point> tension;  // 0 lax and dark, 0.5 plain, 1 pressed and bright; default 0.5
    std::vector<Point> hiss;     // noise on the upper formants in parallel ("s", a rasp); default 0
    std::vector<FormantKey> vowels;  // default a man's schwa

    double jitter = 0.01;     // the random change of each period's length, relative
    double shimmer = 0.06;    // the random change of each pulse's height, relative
    double flutter = 0.02;    // slow random wander of the pitch, relative
    double vibratoHz = 0;     // a regular wobble of the pitch ...
    double vibratoDepth = 0;  // ... in semitones either way
    double diplophonia = 0;   // 0 .. 1: every other pulse weaker, a rough creaky voice
};

// The voice, mono, of v.seconds. The level follows `amp`: a vowel held at amp 1 peaks near 1.
Mono Voice(const VoiceTrack& v, Rng& rng);

}  // namespace soundgen
