// One person's or one animal's sounds other than laughter and words: ghosts, coughs, kisses,
// snores, burps, moans, yawns, dogs, a crow, a fart, a whipping and a fight. The voices come
// from the formant voice (voice.h); clicks, thuds, wings and whips from plain noise and filters.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "formant_voice.h"
#include "recipes.h"

namespace soundgen {

namespace {

// Noise in a band, struck and decaying: a slap, a splat, a brush of cloth.
Mono Burst(Rng& rng, double seconds, double lo, double hi, double t60, double attack = 0.001) {
    Mono x = WhiteNoise(rng, seconds);
    if (lo > 0) {
        HighPass(x, lo);
        HighPass(x, lo);
    }
    LowPass(x, hi);
    LowPass(x, hi);
    Apply(x, Decay(t60, seconds, attack));
    return x;
}

// A falling sine with a fast decay: the body of a thump.
Mono Thump(double f0, double f1, double t60, double seconds) {
    Mono x = Tone(Wave::Sine, Glide(f0, f1, seconds, 0.5));
    Apply(x, Decay(t60, seconds, 0.002));
    return x;
}

// A voice whose formants stay on one set for the whole sound.
std::vector<FormantKey> Hold(const Formants& f) { return {{0, f}}; }

// Hand-made formant sets, for what the vowel table does not hold.
Formants Set(std::array<double, 5> freq, std::array<double, 5> bw) { return Formants{freq, bw}; }

// A nasal hum: the mouth shut, the sound leaving through the nose.
Formants Nasal(Talker talker) {
    const double k = talker == Talker::Man ? 1.0 : 1.15;
    return Scaled(Set({260, 1050, 2200, 3300, 3900}, {60, 300, 350, 400, 400}), k);
}

// --- Ghosts ----------------------------------------------------------------------------------

Stereo GhostMan(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 3.6;
    VoiceTrack v;
    v.seconds = len;
    v.f0 = {{0, 105}, {0.7, 175}, {1.3, 135}, {2.0, 215}, {2.7, 150}, {3.6, 85}};
    v.amp = {{0, 0}, {0.5, 0.8}, {1.3, 0.6}, {2.0, 1}, {3.0, 0.7}, {3.6, 0}};
    v.breath = {{0, 0.5}, {1, 0.35}, {3.6, 0.6}};
    v.tension = {{0, 0.15}};
    v.vibratoHz = 4.5;
    v.vibratoDepth = 0.25;
    v.flutter = 0.015;
    const Formants u = VowelOf(Vowel::U, Talker::Man), o = VowelOf(Vowel::O, Talker::Man);
    v.vowels = {{0, u}, {1.0, o}, {1.6, u}, {2.2, o}, {3.0, u}};
    Mono x = Voice(v, rng);
    // A second throat a fifth below, fainter: the moan sounds hollow rather than sung.
    VoiceTrack low = v;
    for (Point& p : low.f0) p.v *= 0.667;
    low.amp = {{0, 0}, {0.8, 0.25}, {2.2, 0.3}, {3.6, 0}};
    Mono y = Voice(low, rng);
    Mix(x, y, 0);
    LowPass(x, 2200);
    // A hollow, empty hall: short slaps off near walls, then a long tail.
    Echo(x, 0.11, 0.3, 3);
    return Room(x, {.size = 0.88, .damp = 0.5, .wet = 0.3, .tail = 1.2});
}

Stereo GhostWoman(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 3.6;
    VoiceTrack v;
    v.seconds = len;
    // Two long wails that swoop like a theremin: the first climbs and sinks, the second climbs
    // higher and slides all the way down.
    v.f0 = {{0, 430},   {0.7, 800},  {1.2, 690}, {1.6, 620},
            {1.9, 560}, {2.5, 1000}, {2.9, 900}, {len, 380}};
    v.amp = {{0, 0}, {0.6, 0.08}, {1.15, 1}, {1.5, 0}, {2.0, 0}, {2.5, 1}, {3.0, 0.8}, {len, 0}};
    v.breath = {{0, 0.15}};
    v.tension = {{0, 0.3}};
    v.vibratoHz = 6.5;
    v.vibratoDepth = 0.5;
    const Formants u = VowelOf(Vowel::U, Talker::Woman), i = VowelOf(Vowel::I, Talker::Woman);
    v.vowels = {{0, u}, {2.2, u}, {2.5, i}, {3.0, u}};
    Mono x = Voice(v, rng);
    // A pure whistle an octave up, a little out of tune with her: the eerie part.
    Mono track = Line(v.f0, len);
    for (float& f : track) f *= 2.01f;
    Mono whistle = Tone(Wave::Sine, track);
    Apply(whistle, Line(v.amp, len));
    Mix(x, whistle, 0, 0.18);
    HighPass(x, 250);
    LowPass(x, 2800);
    LowPass(x, 2800);
    Echo(x, 0.27, 0.25, 1);
    return Room(x, {.size = 0.8, .damp = 0.3, .wet = 0.2, .tail = 0.8});
}

// --- Coughs ----------------------------------------------------------------------------------

Mono Cough(Rng& rng, double seconds, double pitch, double strength) {
    // The glottis bursts open ("k"), then air rushes out through an open "a" that falls to an
    // "uh", voiced at first and then only breath.
    VoiceTrack v;
    v.seconds = seconds;
    v.f0 = {{0, pitch * 1.3}, {0.08, pitch}, {seconds, pitch * 0.8}};
    v.amp = {{0, 0}, {0.008, 1}, {0.06, 0.85}, {seconds * 0.5, 0.35}, {seconds, 0}};
    v.voicing = {{0, 0.9}, {0.05, 0.7}, {0.14, 0.1}, {seconds, 0}};
    v.breath = {{0, 0.6}};
    v.tension = {{0, 0.9}, {0.1, 0.5}};
    v.hiss = {{0, 0.5}, {seconds, 0.2}};
    v.jitter = 0.05;
    v.shimmer = 0.25;
    v.diplophonia = 0.4;
    const Formants a = VowelOf(Vowel::A, Talker::Man), s = VowelOf(Vowel::Schwa, Talker::Man);
    v.vowels = {{0, a}, {seconds * 0.7, s}};
    Mono x = Voice(v, rng);
    // The burst itself: a hard click of noise.
    Mono click = Burst(rng, 0.04, 200, 4500, 0.03);
    Mix(x, click, 0, 1.2 * strength);
    Gain(x, strength);
    return x;
}

Stereo ManCough(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    // A breath in, three coughs in a run, and a last, weaker one.
    VoiceTrack in;
    in.seconds = 0.35;
    in.amp = {{0, 0}, {0.25, 0.25}, {0.35, 0}};
    in.voicing = {{0, 0}};
    in.vowels = Hold(VowelOf(Vowel::A, Talker::Man));
    Mix(x, Voice(in, rng), 0.0);
    Mix(x, Cough(rng, 0.38, 135, 1.0), 0.4);
    Mix(x, Cough(rng, 0.32, 125, 0.85), 0.95);
    Mix(x, Cough(rng, 0.45, 120, 0.95), 1.35);
    Mix(x, Cough(rng, 0.3, 110, 0.6), 2.2);
    Stereo s = Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.12, .tail = 0.3});
    return s;
}

// --- A crow ----------------------------------------------------------------------------------

Mono Caw(Rng& rng, double seconds, double pitch) {
    VoiceTrack v;
    v.seconds = seconds;
    v.f0 = {{0, pitch * 0.85}, {0.04, pitch * 1.05}, {seconds, pitch * 0.8}};
    v.amp = {{0, 0}, {0.02, 1}, {seconds * 0.6, 0.8}, {seconds, 0}};
    v.tension = {{0, 1}};
    v.breath = {{0, 0.35}};
    v.hiss = {{0, 0.35}, {seconds, 0.15}};
    v.jitter = 0.04;
    v.shimmer = 0.25;
    v.diplophonia = 0.5;
    // A small, narrow throat saying "kraa".
    const Formants a = Scaled(VowelOf(Vowel::A, Talker::Man), 1.7);
    const Formants o = Scaled(VowelOf(Vowel::O, Talker::Man), 1.7);
    v.vowels = {{0, o}, {0.06, a}, {seconds, a}};
    Mono x = Voice(v, rng);
    // Nasal: a hump in the middle, the lows cut.
    Peak(x, 1400, 2, 8);
    HighPass(x, 500);
    Saturate(x, 2.5);
    return x;
}

Mono WingFlap(Rng& rng) {
    // The wing pushes down, a soft low whoosh with a papery rustle of feathers, and comes
    // up again more quietly.
    const double len = 0.26;
    Mono x = WhiteNoise(rng, len);
    BandPass(x, 420, 0.9);
    LowPass(x, 1200);
    Mono feathers = WhiteNoise(rng, len);
    BandPass(feathers, 2600, 1.2);
    Mix(x, feathers, 0, 0.12);
    Apply(x, Line({{0, 0}, {0.05, 1}, {0.11, 0.15}, {0.16, 0.35}, {len, 0}}, len));
    return x;
}

Stereo CrowFlyingBy(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 3.8;
    Stereo s;
    s.resize(Samples(len));
    // The crow crosses from left to right, nearest at the middle.
    auto panAt = [len](double t) { return -0.9 + 1.8 * t / len; };
    auto nearAt = [len](double t) {
        const double d = (t - len * 0.5) / (len * 0.5);
        return 0.12 + 0.88 * std::exp(-4 * d * d);
    };
    for (double t = 0.05; t < len - 0.3; t += rng.Range(0.26, 0.31)) {
        // Wing beats come in runs with short glides between.
        if (t > 2.6 && t < 2.9) continue;
        Mono flap = WingFlap(rng);
        Mix(s, flap, t, 2.5 * nearAt(t), panAt(t));
    }
    const double caws[] = {0.7, 1.45, 1.85, 2.25, 3.15};
    double pitch = 560;
    for (double t : caws) {
        Mono c = Caw(rng, rng.Range(0.28, 0.36), pitch * rng.Range(0.95, 1.05));
        Mix(s, c, t, 0.9 * nearAt(t), panAt(t));
        pitch *= 0.98;
    }
    return Room(s, {.size = 0.6, .damp = 0.6, .wet = 0.15, .tail = 0.5});
}

// --- Kisses ----------------------------------------------------------------------------------

// The lips parting after suction: a sharp, bright pop with a short ring.
Mono Smack(Rng& rng, double bright, double strength) {
    Mono click = Burst(rng, 0.03, 300, 2500 + 5000 * bright, 0.012, 0.0003);
    Mono ring = Resonate(Burst(rng, 0.004, 0, 8000, 0.003, 0.0001),
                         {{900 + 900 * bright, 0.03, 1.0}, {2100 + 1500 * bright, 0.02, 0.6}});
    Mix(click, ring, 0, 2.0);
    Gain(click, strength);
    return click;
}

Stereo KissWoman(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    // "Mm": a hum with lips pressed together, pitch rising ...
    VoiceTrack m;
    m.seconds = 0.28;
    m.f0 = {{0, 240}, {0.26, 285}};
    m.amp = {{0, 0}, {0.12, 0.2}, {0.24, 0.5}, {0.28, 0.1}};
    m.tension = {{0, 0.4}};
    m.vowels = Hold(Nasal(Talker::Woman));
    Mono hum = Voice(m, rng);
    LowPass(hum, 900);
    Mix(x, hum, 0);
    // ... the pucker and the loud smack ...
    Mix(x, Burst(rng, 0.06, 800, 3500, 0.05, 0.02), 0.21, 0.15);  // the suction's hiss
    Mix(x, Smack(rng, 1.0, 2.2), 0.28);
    // ... and a bright, breathy "wah" after it.
    VoiceTrack a;
    a.seconds = 0.35;
    a.f0 = {{0, 320}, {0.12, 300}, {0.35, 230}};
    a.amp = {{0, 0}, {0.03, 0.6}, {0.12, 0.45}, {0.35, 0}};
    a.breath = {{0, 0.55}};
    a.voicing = {{0, 0.8}, {0.3, 0.4}};
    a.vowels = {{0, VowelOf(Vowel::U, Talker::Woman)}, {0.06, VowelOf(Vowel::A, Talker::Woman)}};
    Mix(x, Voice(a, rng), 0.29, 0.5);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.08, .tail = 0.25});
}

Stereo KissPeck(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x(Samples(0.1));
    // One short, dull peck: a small low smack, no hum, no breath after.
    Mono p = Smack(rng, 0.0, 1.0);
    LowPass(p, 1600);
    Mix(x, p, 0.1);
    // And a bored "mm", flat and falling, as if to say "there".
    VoiceTrack m;
    m.seconds = 0.3;
    m.f0 = {{0, 150}, {0.3, 120}};
    m.amp = {{0, 0}, {0.04, 0.25}, {0.3, 0}};
    m.tension = {{0, 0.2}};
    m.vowels = Hold(Nasal(Talker::Man));
    Mono hum = Voice(m, rng);
    LowPass(hum, 700);
    Mix(x, hum, 0.3);
    return Room(x, {.size = 0.2, .damp = 0.7, .wet = 0.08, .tail = 0.2});
}

// --- Snoring ---------------------------------------------------------------------------------

Stereo Snore(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    const double in = 1.15, out = 0.85, gap = 0.15;
    for (int cycle = 0; cycle < 2; ++cycle) {
        const double at = 0.1 + cycle * (in + out + gap + 0.12);
        // Breathing in: the soft palate flaps in the air stream, about 30 times a second.
        VoiceTrack v;
        v.seconds = in;
        const double flap = 30 + cycle * 4;
        v.f0 = {{0, flap * 0.9}, {in * 0.5, flap * 1.1}, {in, flap}};
        v.amp = {{0, 0}, {0.35, 0.6}, {0.8, 1}, {in, 0}};
        v.tension = {{0, 0.9}};
        v.breath = {{0, 0.9}};
        v.jitter = 0.08;
        v.shimmer = 0.4;
        v.diplophonia = 0.3;
        v.vowels = Hold(Scaled(VowelOf(Vowel::O, Talker::Man), 0.85));
        Mono snore = Voice(v, rng);
        // The rattle also chops the rushing air, at the same rate.
        Mono air = PinkNoise(rng, in);
        BandPass(air, 600, 0.8);
        Mono chop = Tone(Wave::Sine, Line(v.f0, in));
        for (std::size_t i = 0; i < air.size(); ++i) {
            const double c = 0.5 + 0.5 * chop[i];
            air[i] = static_cast<float>(air[i] * c * c * c);
        }
        Apply(air, Line(v.amp, in));
        Mix(snore, air, 0, 1.5);
        LowPass(snore, 1800);
        Mix(x, snore, at);
        // Breathing out: a long breathy puff through loose lips.
        VoiceTrack b;
        b.seconds = out;
        b.f0 = {{0, 90}};
        b.amp = {{0, 0}, {0.15, 0.45}, {out, 0}};
        b.voicing = {{0, 0.15}, {out, 0}};
        b.breath = {{0, 1}};
        b.vowels = {{0, VowelOf(Vowel::Schwa, Talker::Man)}, {out, VowelOf(Vowel::U, Talker::Man)}};
        Mono puff = Voice(b, rng);
        LowPass(puff, 2500);
        Mix(x, puff, at + in + gap, 3.0);
    }
    return Room(x, {.size = 0.3, .damp = 0.6, .wet = 0.1, .tail = 0.3});
}

// --- A burp ----------------------------------------------------------------------------------

Stereo Burp(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 1.35;
    VoiceTrack v;
    v.seconds = len;
    v.f0 = {{0, 105}, {0.1, 88}, {0.5, 78}, {0.9, 70}, {1.2, 62}, {len, 58}};
    v.amp = {{0, 0}, {0.03, 1}, {0.5, 0.85}, {1.1, 0.6}, {1.25, 0.3}, {len, 0}};
    v.tension = {{0, 0.8}};
    v.breath = {{0, 0.3}};
    v.jitter = 0.04;
    v.shimmer = 0.35;
    v.flutter = 0.03;
    v.diplophonia = 0.4;
    // A big open "ou" in a wide throat, closing to "rp" at the end.
    const Formants o = Scaled(VowelOf(Vowel::O, Talker::Man), 0.75);
    const Formants s = Scaled(VowelOf(Vowel::Schwa, Talker::Man), 0.75);
    v.vowels = {{0, s}, {0.12, o}, {1.0, o}, {1.25, Nasal(Talker::Man)}};
    Mono x = Voice(v, rng);
    // The gullet's valve rattles: a slow irregular tremble of the level.
    Mono shake(x.size());
    double ph = 0, rate = 18;
    for (std::size_t i = 0; i < shake.size(); ++i) {
        if (i % 2000 == 0) rate = rng.Range(12, 26);
        ph += rate / kRate;
        shake[i] = static_cast<float>(0.6 + 0.4 * std::sin(2 * kPi * ph));
    }
    Apply(x, shake);
    LowPass(x, 1800);
    Biquad::LowShelf(300, 10).Run(x);  // a full belly behind it
    // The lips closing on it: "p".
    Mix(x, Burst(rng, 0.03, 100, 1200, 0.02), len - 0.06, 0.4);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.1, .tail = 0.3});
}

// --- A woman's moan --------------------------------------------------------------------------

Stereo WomanMoan(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 3.3;
    VoiceTrack v;
    v.seconds = len;
    // "Mmm ..." rising a little and sinking, a pause, then a weary "ahh" falling away.
    v.f0 = {{0, 215}, {0.5, 240}, {1.0, 200}, {1.4, 250}, {1.7, 235}, {2.6, 180}, {len, 160}};
    v.amp = {{0, 0},      {0.15, 1},    {0.9, 0.9},  {1.05, 0.0},
             {1.35, 0.0}, {1.45, 0.45}, {2.2, 0.35}, {len, 0}};
    v.breath = {{0, 0.3}, {1.4, 0.45}, {len, 0.8}};
    v.tension = {{0, 0.3}, {1.4, 0.45}, {len, 0.15}};
    v.voicing = {{0, 1}, {2.7, 1}, {len, 0.2}};
    const Formants m = Nasal(Talker::Woman), a = VowelOf(Vowel::A, Talker::Woman);
    v.vowels = {{0, m}, {1.4, m}, {1.5, a}, {2.6, a}, {len, VowelOf(Vowel::Schwa, Talker::Woman)}};
    Mono x = Voice(v, rng);
    // The mouth is shut for the "mmm": only the lows leave through the nose.
    Sweep(x, Line({{0, 900}, {1.38, 900}, {1.5, 9000}}, len), 0.7);
    return Room(x, {.size = 0.35, .damp = 0.5, .wet = 0.12, .tail = 0.4});
}

// --- A yawn ----------------------------------------------------------------------------------

Stereo Yawn(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 3.4;
    VoiceTrack v;
    v.seconds = len;
    // A long breath in with the jaw dropping, the voice rising, then falling into a sigh.
    v.f0 = {{0, 140}, {0.7, 150}, {1.2, 230}, {1.6, 260}, {2.2, 170}, {2.7, 110}, {len, 95}};
    v.amp = {{0, 0}, {0.5, 0.35}, {0.9, 0.6}, {1.5, 1}, {2.3, 0.7}, {2.8, 0.35}, {len, 0}};
    v.voicing = {{0, 0}, {0.8, 0.1}, {1.0, 1}, {2.4, 1}, {2.8, 0}};
    v.breath = {{0, 0.7}, {1.2, 0.4}, {2.2, 0.6}};
    v.tension = {{0, 0.4}, {1.5, 0.6}, {2.4, 0.2}};
    const Formants o = VowelOf(Vowel::O, Talker::Man),
                   a = Scaled(VowelOf(Vowel::A, Talker::Man), 0.95);
    v.vowels = {{0, VowelOf(Vowel::Schwa, Talker::Man)},
                {0.8, o},
                {1.4, a},
                {2.3, a},
                {3.0, VowelOf(Vowel::Schwa, Talker::Man)}};
    Mono x = Voice(v, rng);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.1, .tail = 0.35});
}

// --- Contempt --------------------------------------------------------------------------------

Stereo Contempt(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    // A tongue click of disdain first: "tsk".
    Mono tsk = Resonate(Burst(rng, 0.006, 1500, 9000, 0.004, 0.0002),
                        {{2600, 0.025, 1}, {4200, 0.02, 0.5}});
    Mix(x, tsk, 0.05, 5.0);
    // "Qie~": a hissed "ch", then a drawn-out "ie" that falls and curls up, mocking.
    const double len = 1.25;
    VoiceTrack v;
    v.seconds = len;
    v.f0 = {{0, 330}, {0.12, 340}, {0.5, 260}, {0.85, 220}, {1.1, 290}, {len, 280}};
    v.amp = {{0, 0}, {0.02, 0.5}, {0.1, 0.5}, {0.16, 1}, {0.9, 0.75}, {len, 0}};
    v.voicing = {{0, 0}, {0.1, 0}, {0.15, 1}};
    v.hiss = {{0, 1.5}, {0.1, 1.2}, {0.16, 0}};
    v.tension = {{0, 0.6}, {0.9, 0.4}};
    v.breath = {{0, 0.25}, {0.8, 0.5}};
    const Formants i = VowelOf(Vowel::I, Talker::Woman), e = VowelOf(Vowel::E, Talker::Woman);
    v.vowels = {{0, i}, {0.2, i}, {0.45, e}};
    Mix(x, Voice(v, rng), 0.35);
    Mix(x, Burst(rng, 0.16, 2500, 8000, 0.25, 0.01), 0.33, 1.5);  // the "q": a hiss past the tongue
    // Then a short snort through the nose: "hmph".
    VoiceTrack h;
    h.seconds = 0.32;
    h.f0 = {{0, 260}, {0.3, 190}};
    h.amp = {{0, 0}, {0.02, 1}, {0.12, 0.6}, {0.32, 0}};
    h.voicing = {{0, 0.3}, {0.05, 1}, {0.2, 0.3}};
    h.breath = {{0, 0.8}};
    h.vowels = Hold(Nasal(Talker::Woman));
    Mono hm = Voice(h, rng);
    LowPass(hm, 1400);
    Mix(hm, Burst(rng, 0.2, 1500, 5000, 0.15), 0, 0.25);  // air out of the nose
    Mix(x, hm, 1.85, 1.2);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.1, .tail = 0.3});
}

// --- Dogs ------------------------------------------------------------------------------------

Mono Bark(Rng& rng, double seconds, double pitch, double size) {
    VoiceTrack v;
    v.seconds = seconds;
    v.f0 = {{0, pitch * 0.8}, {0.025, pitch * 1.1}, {seconds * 0.4, pitch}, {seconds, pitch * 0.6}};
    v.amp = {{0, 0}, {0.012, 1}, {seconds * 0.35, 0.8}, {seconds, 0}};
    v.tension = {{0, 1}, {seconds, 0.6}};
    v.breath = {{0, 0.3}};
    v.hiss = {{0, 0.4}, {0.04, 0.1}};
    v.jitter = 0.03;
    v.shimmer = 0.2;
    v.diplophonia = 0.2;
    // "Wuf": a snout opening from "u" to "a" and closing again.
    const Formants u = Scaled(VowelOf(Vowel::U, Talker::Man), size);
    const Formants a = Scaled(VowelOf(Vowel::A, Talker::Man), size);
    v.vowels = {{0, u}, {0.03, a}, {seconds * 0.6, a}, {seconds, u}};
    Mono x = Voice(v, rng);
    // The chest behind it: a low push of air.
    Peak(x, 280 / size, 1.2, 6);
    Saturate(x, 2);
    return x;
}

Stereo DogBark(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    // "Woof! Woof! ... woof-woof!"
    const double times[] = {0.05, 0.55, 1.45, 1.78, 2.6};
    for (double t : times) {
        const double len = rng.Range(0.17, 0.23);
        Mix(x, Bark(rng, len, rng.Range(330, 390), 1.15), t, rng.Range(0.8, 1.0));
    }
    // In a yard: a short slap back off a wall.
    Echo(x, 0.085, 0.15, 2);
    return Room(x, {.size = 0.35, .damp = 0.6, .wet = 0.08, .tail = 0.4});
}

Stereo FunnyDog(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    // Two tiny yips from a small dog ...
    Mix(x, Bark(rng, 0.09, 880, 1.7), 0.05, 0.7);
    Mix(x, Bark(rng, 0.08, 940, 1.7), 0.25, 0.7);
    // ... that then tries to howl like a wolf: "a-woooo", wobbling and cracking, sliding off.
    const double len = 2.9;
    VoiceTrack v;
    v.seconds = len;
    v.f0 = {{0, 420},   {0.25, 560}, {0.5, 760}, {1.3, 820}, {1.6, 900},
            {1.7, 700}, {1.85, 860}, {2.4, 760}, {len, 330}};
    v.amp = {{0, 0}, {0.05, 0.7}, {0.4, 1}, {2.2, 0.85}, {len, 0}};
    v.tension = {{0, 0.65}};
    v.breath = {{0, 0.3}};
    v.vibratoHz = 7;
    v.vibratoDepth = 0.8;
    v.jitter = 0.02;
    const Formants a = Scaled(VowelOf(Vowel::A, Talker::Child), 1.1);
    // Its "oo" keeps the first formant up on the pitch, or the howl would go thin and quiet.
    const Formants u = Set({820, 1300, 3000, 4300, 5100}, {110, 140, 220, 260, 300});
    v.vowels = {{0, a}, {0.25, a}, {0.55, u}};
    Mix(x, Voice(v, rng), 0.55);
    // ... and gives up with one small embarrassed yip.
    Mix(x, Bark(rng, 0.08, 1000, 1.7), 3.6, 0.55);
    return Room(x, {.size = 0.5, .damp = 0.4, .wet = 0.15, .tail = 0.5});
}

// --- A fart ----------------------------------------------------------------------------------

Stereo WetFart(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 2.7;
    // The pitch wanders at random and jumps now and then, as the pressure comes and goes.
    std::vector<Point> f0, amp;
    double hz = 95;
    for (double t = 0; t < len; t += rng.Range(0.05, 0.14)) {
        hz = std::clamp(hz * std::exp(rng.Gauss() * 0.18), 55.0, 170.0);
        if (rng.Chance(0.12)) hz = rng.Range(60, 150);
        f0.push_back({t, hz});
        const double swell = t < 0.05 ? 0.0 : (rng.Chance(0.1) ? 0.25 : rng.Range(0.6, 1.0));
        amp.push_back({t, swell * std::min(1.0, (len - t) / 0.4)});
    }
    amp.push_back({len, 0});
    VoiceTrack v;
    v.seconds = len;
    v.f0 = f0;
    v.amp = amp;
    v.tension = {{0, 0.95}};
    v.breath = {{0, 0.5}};
    v.jitter = 0.1;
    v.shimmer = 0.5;
    v.diplophonia = 0.5;
    v.vowels = Hold(Set({220, 520, 1100, 2000, 3000}, {90, 150, 250, 400, 600}));
    Mono x = Voice(v, rng);
    Saturate(x, 3);
    // Wet: splutters and bubbles bursting along the way.
    for (double t = 0.2; t < len - 0.2; t += rng.Range(0.08, 0.3)) {
        Mono splat = Burst(rng, 0.05, 300, 2200, rng.Range(0.02, 0.05));
        Mono bubble = Resonate(Burst(rng, 0.003, 0, 4000, 0.002), {{rng.Range(250, 700), 0.04, 1}});
        Mix(splat, bubble, 0, 1.5);
        Mix(x, splat, t, rng.Range(0.2, 0.5));
    }
    LowPass(x, 900);
    LowPass(x, 1400);
    return Room(x, {.size = 0.25, .damp = 0.6, .wet = 0.08, .tail = 0.25});
}

// --- A whipping ------------------------------------------------------------------------------

Mono WhipCrack(Rng& rng) {
    // The lash swishes through the air, faster and higher, then its tip breaks the sound
    // barrier: a sharp crack.
    const double swish = 0.28;
    Mono x = PinkNoise(rng, swish);
    Sweep(x, Glide(300, 3500, swish, 2.5), 1.5, SvfMode::Band);
    Apply(x, Line({{0, 0}, {swish * 0.8, 0.35}, {swish, 0.5}}, swish));
    Mono crack = Burst(rng, 0.05, 1500, 16000, 0.012, 0.0001);
    Mono n(Samples(0.002));  // the shock's N: up, then down
    for (std::size_t i = 0; i < n.size(); ++i)
        n[i] = static_cast<float>(i < n.size() / 2 ? 1.0 : -1.0);
    Mix(crack, n, 0, 0.8);
    Mix(x, crack, swish, 2.5);
    return x;
}

Mono PainYell(Rng& rng, double pitch, double seconds) {
    VoiceTrack v;
    v.seconds = seconds;
    v.f0 = {
        {0, pitch * 0.8}, {0.05, pitch * 1.15}, {seconds * 0.35, pitch}, {seconds, pitch * 0.6}};
    v.amp = {{0, 0}, {0.02, 1}, {seconds * 0.5, 0.8}, {seconds, 0}};
    v.tension = {{0, 0.95}, {seconds, 0.5}};
    v.breath = {{0, 0.3}, {seconds, 0.7}};
    v.hiss = {{0, 0.25}};
    v.jitter = 0.03;
    v.shimmer = 0.15;
    v.diplophonia = 0.2;
    v.vowels = {{0, VowelOf(Vowel::A, Talker::Man)},
                {seconds * 0.7, VowelOf(Vowel::A, Talker::Man)},
                {seconds, VowelOf(Vowel::Schwa, Talker::Man)}};
    Mono x = Voice(v, rng);
    Saturate(x, 1.5);
    return x;
}

Stereo Whipping(Context& ctx) {
    Rng& rng = ctx.rng;
    Mono x;
    Mix(x, WhipCrack(rng), 0.0);
    Mix(x, PainYell(rng, 240, 0.6), 0.42, 0.55);
    Mix(x, WhipCrack(rng), 1.45);
    Mix(x, PainYell(rng, 300, 0.75), 1.87, 0.6);
    return Room(x, {.size = 0.55, .damp = 0.4, .wet = 0.18, .tail = 0.7});
}

// --- A fight ---------------------------------------------------------------------------------

Mono Punch(Rng& rng, double weight) {
    // A fist's whoosh, then the hit: a low thump under a slap of skin.
    Mono x = PinkNoise(rng, 0.09);
    Sweep(x, Glide(400, 1800, 0.09, 2), 1.2, SvfMode::Band);
    Apply(x, Line({{0, 0}, {0.09, 0.25}}, 0.09));
    Mono hit = Thump(110 * weight, 55, 0.18, 0.25);
    Mono slap = Burst(rng, 0.08, 600, 6000, 0.035, 0.0003);
    Mono body = Burst(rng, 0.12, 80, 900, 0.08, 0.001);
    Mix(hit, slap, 0, 0.9);
    Mix(hit, body, 0, 0.9);
    Saturate(hit, 2.5);
    Mix(x, hit, 0.09);
    return x;
}

Mono Grunt(Rng& rng, double pitch, double seconds, Vowel vowel) {
    VoiceTrack v;
    v.seconds = seconds;
    v.f0 = {{0, pitch * 1.1}, {seconds, pitch * 0.8}};
    v.amp = {{0, 0}, {0.015, 1}, {seconds * 0.4, 0.7}, {seconds, 0}};
    v.tension = {{0, 0.9}};
    v.breath = {{0, 0.5}};
    v.hiss = {{0, 0.2}};
    v.jitter = 0.04;
    v.shimmer = 0.2;
    v.diplophonia = 0.3;
    v.vowels = Hold(VowelOf(vowel, Talker::Man));
    return Voice(v, rng);
}

Stereo Fight(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 4.2;
    Stereo s;
    s.resize(Samples(len));
    // Feet shuffling and clothes dragging under it all.
    for (double t = 0; t < len - 0.2; t += rng.Range(0.06, 0.2)) {
        Mono scuff = Burst(rng, 0.15, 400, 5000, rng.Range(0.05, 0.15), rng.Range(0.005, 0.04));
        Mix(s, scuff, t, rng.Range(0.05, 0.15), rng.Range(-0.6, 0.6));
    }
    // Blows, each with a grunt from the one hit or the one hitting.
    const double hits[] = {0.3, 0.75, 1.05, 1.7, 2.05, 2.35, 3.0, 3.45};
    const Vowel grunts[] = {Vowel::Schwa, Vowel::A, Vowel::O, Vowel::Schwa};
    int k = 0;
    for (double t : hits) {
        const double pan = rng.Range(-0.5, 0.5);
        Mix(s, Punch(rng, rng.Range(0.8, 1.3)), t - 0.09, rng.Range(0.7, 1.0), pan);
        if (rng.Chance(0.75)) {
            const double pitch = (k % 2 == 0) ? rng.Range(110, 140) : rng.Range(150, 190);
            Mix(s, Grunt(rng, pitch, rng.Range(0.14, 0.22), grunts[k % 4]), t + 0.02, 0.5, -pan);
        }
        ++k;
    }
    // A body thrown down, and shouts.
    Mono fall = Thump(80, 40, 0.35, 0.5);
    Mix(fall, Burst(rng, 0.4, 60, 1500, 0.25, 0.002), 0, 1.0);
    Mix(s, fall, 3.85, 1.0, 0.2);
    Mix(s, PainYell(rng, 200, 0.5), 1.25, 0.7, -0.3);
    Mix(s, PainYell(rng, 170, 0.4), 2.7, 0.6, 0.4);
    Mix(s, PainYell(rng, 230, 0.35), 3.95, 0.55, -0.4);
    return Room(s, {.size = 0.5, .damp = 0.5, .wet = 0.15, .tail = 0.5});
}

}  // namespace

std::vector<Recipe> VoiceRecipes() {
    return {
        {"鬼叫声(男).mp3", GhostMan, Length::Effect, Source::Synthesis, StandIn::No,
         "a man's ghostly moan, \"oooh\", in an empty hall"},
        {"鬼叫声(女).mp3", GhostWoman, Length::Effect, Source::Synthesis, StandIn::No,
         "a woman's eerie high ghostly wail"},
        {"男人咳嗽声.mp3", ManCough, Length::Effect, Source::Synthesis, StandIn::No,
         "a man coughing"},
        {"乌鸦飞过.mp3", CrowFlyingBy, Length::Effect, Source::Synthesis, StandIn::No,
         "a crow cawing as it flies past"},
        {"亲嘴声(女).mp3", KissWoman, Length::Effect, Source::Synthesis, StandIn::No,
         "a woman's loud smacking kiss, \"mwah\""},
        {"亲嘴声(敷衍).mp3", KissPeck, Length::Effect, Source::Synthesis, StandIn::No,
         "a quick, half-hearted peck"},
        {"打呼噜.mp3", Snore, Length::Effect, Source::Synthesis, StandIn::No, "someone snoring"},
        {"打饱嗝声.mp3", Burp, Length::Effect, Source::Synthesis, StandIn::No, "a big burp"},
        {"女人呻吟声.mp3", WomanMoan, Length::Effect, Source::Synthesis, StandIn::No,
         "a woman's tired, aching moan"},
        {"哈欠声.mp3", Yawn, Length::Effect, Source::Synthesis, StandIn::No,
         "a long yawn ending in a sigh"},
        {"鄙视声音.mp3", Contempt, Length::Effect, Source::Synthesis, StandIn::No,
         "a scornful \"tsk ... qie~ ... hmph\""},
        {"狗叫.mp3", DogBark, Length::Effect, Source::Synthesis, StandIn::No, "a dog barking"},
        {"搞笑狗叫.mp3", FunnyDog, Length::Effect, Source::Synthesis, StandIn::No,
         "a little dog yipping, then trying to howl like a wolf"},
        {"恶心放屁.mp3", WetFart, Length::Effect, Source::Synthesis, StandIn::No,
         "a long, wet fart"},
        {"鞭打男人.mp3", Whipping, Length::Effect, Source::Synthesis, StandIn::No,
         "a whip cracks and a man cries out, twice"},
        {"打架现场声音.mp3", Fight, Length::Effect, Source::Synthesis, StandIn::No,
         "a fight: punches, grunts and shouts"},
    };
}

}  // namespace soundgen
