// Laughter, screams, crying and the calls of children, sung by the formant voice of voice.h.
#include <algorithm>
#include <cmath>

#include "formant_voice.h"
#include "recipes.h"

namespace soundgen {

namespace {

double Semis(double s) { return std::pow(2.0, s / 12); }

// The points of every track in time order (Line() reads them so).
void Tidy(VoiceTrack& v) {
    auto byTime = [](const Point& a, const Point& b) { return a.t < b.t; };
    for (auto* track : {&v.f0, &v.amp, &v.voicing, &v.breath, &v.tension, &v.hiss})
        std::stable_sort(track->begin(), track->end(), byTime);
    std::stable_sort(v.vowels.begin(), v.vowels.end(),
                     [](const FormantKey& a, const FormantKey& b) { return a.t < b.t; });
}

// How one person laughs.
struct LaughStyle {
    Talker talker = Talker::Man;
    double f0 = 160;         // the pitch of a burst's first syllable
    double fall = 5;         // semitones the pitch falls through a burst
    double rate = 5;         // syllables a second
    double duty = 0.62;      // the voiced part of a syllable
    Vowel vowel = Vowel::A;  // "ha"; E for "he", I for "hi", O for "ho"
    double breath = 0.3;     // breath within the voice
    double tension = 0.5;
    double scale = 1;        // the formants, times this
    double between = 0.15;   // the breath level between syllables ("h")
    double slowdown = 0.35;  // how much longer the last syllable of a burst is than the first
    double jitter = 0.015;
    double shimmer = 0.08;
    double diplophonia = 0;
    double inhale = 0.35;      // seconds of the breath in after a burst (0: none)
    double inhaleVoice = 0.0;  // a voiced squeak on the breath in, 0 .. 1
    double pause = 0.08;       // seconds between a breath in and the next burst
};

// A laugh of bursts of `syllables` each, from `start` seconds, added to `v`. Returns when the
// laugh ends (and sets v.seconds to it).
double Laugh(const LaughStyle& s, const std::vector<int>& bursts, Rng& rng, VoiceTrack& v,
             double start = 0) {
    const Formants base = Scaled(VowelOf(s.vowel, s.talker), s.scale);
    const Formants breathIn = Scaled(VowelOf(Vowel::Schwa, s.talker), s.scale * 1.05);
    double t = start + 0.02;
    v.amp.push_back({start, 0});
    v.voicing.push_back({start, 0});
    v.f0.push_back({start, s.f0});
    v.breath.push_back({start, s.breath});
    v.tension.push_back({start, s.tension});
    v.vowels.push_back({start, base});
    for (std::size_t b = 0; b < bursts.size(); ++b) {
        const int n = bursts[b];
        const double burstF0 = s.f0 * Semis(rng.Gauss() * 0.8 - 0.6 * static_cast<double>(b));
        for (int k = 0; k < n; ++k) {
            const double along = n > 1 ? static_cast<double>(k) / (n - 1) : 0;
            const double period = (1 / s.rate) * (1 + s.slowdown * along) *
                                  (1 + 0.12 * std::clamp(rng.Gauss(), -2.0, 2.0));
            const double hDur = period * (1 - s.duty) * rng.Range(0.7, 1.0);
            const double vDur = period - hDur;
            const double level = (1 - 0.45 * along) * rng.Range(0.8, 1.05);
            const double pitch =
                burstF0 * Semis(-s.fall * along + rng.Gauss() * 0.5 + (k == 0 ? 1.0 : 0));
            // The "h": breath rises, the voice comes in.
            v.amp.push_back({t, s.between * level});
            v.voicing.push_back({t, 0});
            v.amp.push_back({t + hDur, level * 0.45});
            v.voicing.push_back({t + hDur - 0.005, 0});
            v.voicing.push_back({t + hDur + 0.02, 1});
            v.amp.push_back({t + hDur + 0.025, level});
            // The vowel: a quick swell, then it falls away.
            v.f0.push_back({t + hDur, pitch * Semis(0.7)});
            v.f0.push_back({t + hDur + vDur * 0.85, pitch * Semis(-1.5)});
            v.amp.push_back({t + hDur + vDur * 0.55, level * 0.75});
            v.voicing.push_back({t + hDur + vDur * 0.8, 1});
            v.voicing.push_back({t + period - 0.01, 0});
            v.amp.push_back({t + period - 0.005, s.between * level * 0.6});
            v.breath.push_back({t + hDur, s.breath * (0.8 + 0.6 * along)});
            v.vowels.push_back({t + hDur * 0.5, Scaled(base, rng.Range(0.96, 1.04))});
            t += period;
        }
        // Out of breath: the last of it, then a breath in.
        v.amp.push_back({t + 0.04, 0});
        v.voicing.push_back({t + 0.04, 0});
        t += 0.06;
        if (s.inhale > 0) {
            const double d = s.inhale * rng.Range(0.8, 1.2);
            v.vowels.push_back({t, breathIn});
            v.amp.push_back({t, 0});
            v.amp.push_back({t + d * 0.35, 0.45});
            v.amp.push_back({t + d * 0.8, 0.35});
            v.amp.push_back({t + d, 0});
            v.voicing.push_back({t, 0});
            v.voicing.push_back({t + d * 0.3, s.inhaleVoice});
            v.voicing.push_back({t + d * 0.8, s.inhaleVoice});
            v.voicing.push_back({t + d, 0});
            v.f0.push_back({t, s.f0 * 1.4});
            v.f0.push_back({t + d, s.f0 * 1.7});
            v.hiss.push_back({t, 0});
            v.hiss.push_back({t + d * 0.4, 0.5});
            v.hiss.push_back({t + d, 0});
            t += d;
        }
        v.vowels.push_back({t, base});
        if (b + 1 < bursts.size()) t += s.pause * rng.Range(0.6, 1.4);
    }
    Tidy(v);
    v.jitter = s.jitter;
    v.shimmer = s.shimmer;
    v.diplophonia = s.diplophonia;
    v.seconds = t + 0.05;
    return v.seconds;
}

Mono LaughVoice(const LaughStyle& s, const std::vector<int>& bursts, Rng& rng) {
    VoiceTrack v;
    Laugh(s, bursts, rng, v);
    return Voice(v, rng);
}

// A random laugher of a crowd: man, woman or now and then a child, each their own way.
LaughStyle SomeLaugher(Rng& rng) {
    LaughStyle s;
    const double who = rng.Uniform();
    s.talker = who < 0.45 ? Talker::Man : who < 0.92 ? Talker::Woman : Talker::Child;
    s.f0 = UsualF0(s.talker) * rng.Range(1.1, 1.9);  // laughter sits above speech
    s.rate = rng.Range(4.2, 7.5);
    s.fall = rng.Range(2, 8);
    s.duty = rng.Range(0.45, 0.7);
    const Vowel vowels[] = {Vowel::A, Vowel::A, Vowel::E, Vowel::Schwa, Vowel::O, Vowel::I};
    s.vowel = vowels[rng.Int(0, 5)];
    s.breath = rng.Range(0.2, 0.55);
    s.tension = rng.Range(0.35, 0.75);
    s.scale = rng.Range(0.92, 1.08);
    s.inhale = rng.Range(0.2, 0.45);
    s.inhaleVoice = rng.Chance(0.3) ? rng.Range(0.1, 0.5) : 0;
    s.slowdown = rng.Range(0.1, 0.6);
    return s;
}

Mono LaughVoiceAt(const LaughStyle& s, const std::vector<int>& bursts, Rng& rng, double most) {
    Mono x = LaughVoice(s, bursts, rng);
    if (Seconds(x.size()) > most) {
        x = Trim(x, 0, most);
        FadeOut(x, 0.4);
    }
    return x;
}

Stereo CrowdLaugh(Context& ctx) {
    const double length = 4.3;
    Stereo mix;
    mix.resize(Samples(length));
    for (int k = 0; k < 30; ++k) {
        Rng r = ctx.rng.Fork(static_cast<std::uint64_t>(k) + 1);
        const LaughStyle s = SomeLaugher(r);
        // Most join in at once, some a moment later; everyone tails off at their own time.
        const double at = r.Chance(0.7) ? r.Range(0, 0.35) : r.Range(0.35, 1.4);
        std::vector<int> bursts;
        for (int b = r.Int(1, 3); b > 0; --b) bursts.push_back(r.Int(4, 10));
        const Mono x = LaughVoiceAt(s, bursts, r, length - at);
        Mix(mix, x, at, r.Range(0.35, 1.0), r.Range(-0.9, 0.9));
    }
    // The wave of it: everyone at once, then it ebbs.
    const Mono swell = Line({{0, 0.25}, {0.2, 1}, {1.3, 1}, {3.0, 0.45}, {length, 0.15}}, length);
    Apply(mix.l, swell);
    Apply(mix.r, swell);
    // Far back in a hall: the highs soften, the room carries.
    for (Mono* side : {&mix.l, &mix.r}) {
        LowPass(*side, 4000);
        Biquad::LowShelf(300, 6).Run(*side);
    }
    // A few in the nearer rows, heard one by one over the rest.
    for (int k = 0; k < 4; ++k) {
        Rng r = ctx.rng.Fork(static_cast<std::uint64_t>(k) + 100);
        LaughStyle s = SomeLaugher(r);
        s.inhale = 0.3;
        const double at = r.Range(0.05, 0.4);
        Mono x = LaughVoiceAt(s, {r.Int(6, 9), r.Int(4, 7)}, r, length - at);
        Apply(x, Line({{0, 1}, {1.5, 1}, {length, 0.3}}, length));
        Mix(mix, x, at, 0.9, r.Range(-0.6, 0.6));
    }
    Stereo out = Room(mix, {.size = 0.82, .damp = 0.45, .wet = 0.3, .tail = 0.8});
    FadeOut(out, 1.2);
    return out;
}

Stereo GroupLaugh(Context& ctx) {
    // Five friends around a table, each one heard: two men, two women, one who giggles. A
    // first round of laughter, a breath, then a second, smaller round.
    struct Friend {
        Talker talker;
        double f0;
        Vowel vowel;
        double rate;
        double at;     // when the first round starts for this one
        double again;  // and the second
        double pan;
        int first, second;  // syllables in each round (0: sits it out)
    };
    const Friend friends[] = {
        {Talker::Man, 165, Vowel::A, 5.0, 0.0, 2.05, -0.5, 7, 5},
        {Talker::Woman, 300, Vowel::E, 6.2, 0.2, 2.2, 0.4, 8, 4},
        {Talker::Man, 200, Vowel::O, 4.4, 0.35, 0, 0.75, 5, 0},
        {Talker::Woman, 360, Vowel::A, 5.6, 0.3, 2.5, -0.2, 6, 3},
        {Talker::Woman, 420, Vowel::I, 8.0, 0.5, 2.1, -0.8, 8, 9},
    };
    const double length = 3.6;
    Stereo mix;
    mix.resize(Samples(length));
    std::uint64_t salt = 1;
    for (const Friend& f : friends) {
        Rng r = ctx.rng.Fork(salt++);
        LaughStyle s;
        s.talker = f.talker;
        s.f0 = f.f0;
        s.vowel = f.vowel;
        s.rate = f.rate;
        s.fall = r.Range(3, 6);
        s.breath = r.Range(0.25, 0.45);
        s.inhale = 0.3;
        s.inhaleVoice = f.vowel == Vowel::I ? 0.4 : 0.0;
        const double gain = r.Range(0.7, 1.0);
        Mix(mix, LaughVoiceAt(s, {f.first}, r, 1.9 - f.at), f.at, gain, f.pan);
        if (f.second > 0) {
            s.f0 *= 0.95;
            s.inhale = 0;
            Mix(mix, LaughVoiceAt(s, {f.second}, r, length - f.again), f.again, gain * 0.8, f.pan);
        }
    }
    // Close by, in a living room.
    for (Mono* side : {&mix.l, &mix.r}) {
        Biquad::HighShelf(3000, 5).Run(*side);
        HighPass(*side, 160);
    }
    return Room(mix, {.size = 0.45, .damp = 0.35, .wet = 0.1, .tail = 0.4});
}

Stereo Snicker(Context& ctx) {
    // "Hehehe" behind a hand: quick, light, breathy.
    LaughStyle s;
    s.talker = Talker::Man;
    s.f0 = 190;
    s.rate = 7;
    s.vowel = Vowel::E;
    s.duty = 0.45;
    s.fall = 3;
    s.breath = 0.45;
    s.inhale = 0.25;
    Mono x = LaughVoice(s, {6, 8}, ctx.rng);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.08, .tail = 0.3});
}

Stereo HeartyLaugh(Context& ctx) {
    // A big man's belly laugh: "HO HO HO, HA HA HA HA", deep, full, with a room around him.
    VoiceTrack v;
    LaughStyle s;
    s.talker = Talker::Man;
    s.f0 = 118;
    s.rate = 4.6;
    s.vowel = Vowel::O;
    s.duty = 0.72;
    s.fall = 4;
    s.breath = 0.15;
    s.tension = 0.8;
    s.scale = 0.88;
    s.between = 0.25;
    s.slowdown = 0.2;
    s.diplophonia = 0.06;
    s.inhale = 0.4;
    double t = Laugh(s, {4}, ctx.rng, v);
    s.vowel = Vowel::A;
    s.f0 = 135;
    s.fall = 7;
    s.rate = 5.4;
    s.inhale = 0.0;
    Laugh(s, {7}, ctx.rng, v, t);
    Mono x = Voice(v, ctx.rng);
    Biquad::LowShelf(220, 6).Run(x);
    return Room(x, {.size = 0.6, .damp = 0.3, .wet = 0.18, .tail = 0.7});
}

// A long vowel at `level` from `at` for `seconds`: the pitch glides from `f0a` to `f0b`, the
// formants move from `from` to `to` as it opens.
void Held(VoiceTrack& v, double at, double seconds, double f0a, double f0b, const Formants& from,
          const Formants& to, double level) {
    v.f0.push_back({at, f0a});
    v.f0.push_back({at + seconds, f0b});
    v.amp.push_back({at, 0});
    v.amp.push_back({at + 0.06, level});
    v.amp.push_back({at + seconds * 0.6, level * 0.8});
    v.amp.push_back({at + seconds, 0});
    v.voicing.push_back({at, 0.3});
    v.voicing.push_back({at + 0.05, 1});
    v.voicing.push_back({at + seconds - 0.05, 1});
    v.voicing.push_back({at + seconds, 0});
    v.vowels.push_back({at, from});
    v.vowels.push_back({at + std::min(0.15, seconds * 0.3), to});
}

Stereo EvilLaugh(Context& ctx) {
    // The villain: "Mwa-ha-ha-ha-ha... HAAA!" in a stone hall.
    VoiceTrack v;
    const Formants m = Scaled(VowelOf(Vowel::U, Talker::Man), 0.8);  // lips closed, "mw"
    const Formants a = Scaled(VowelOf(Vowel::A, Talker::Man), 0.92);
    // "Mmm" with the lips shut (quiet, dark), opening into "wa".
    v.f0 = {{0.05, 100}, {0.2, 110}, {0.6, 150}};
    v.amp = {{0.05, 0}, {0.1, 0.3}, {0.2, 0.35}, {0.3, 0.95}, {0.5, 0.8}, {0.6, 0}};
    v.voicing = {{0, 1}};
    v.vowels = {{0.05, Scaled(m, 0.7)}, {0.2, m}, {0.3, a}};
    v.tension = {{0, 0.8}};
    LaughStyle s;
    s.talker = Talker::Man;
    s.f0 = 150;
    s.rate = 4.3;
    s.vowel = Vowel::A;
    s.duty = 0.68;
    s.fall = 6;
    s.breath = 0.12;
    s.tension = 0.85;
    s.scale = 0.92;
    s.slowdown = 0.15;
    s.diplophonia = 0.15;
    s.inhale = 0;
    const double t = Laugh(s, {8}, ctx.rng, v, 0.62);
    // The last, long and falling.
    Held(v, t, 1.0, 150, 88, a, Scaled(a, 0.97), 1.0);
    Tidy(v);
    v.seconds = t + 1.05;
    v.diplophonia = 0.18;
    v.vibratoHz = 5;
    v.vibratoDepth = 0.15;
    Mono x = Voice(v, ctx.rng);
    Biquad::LowShelf(200, 4).Run(x);
    return Room(x, {.size = 0.85, .damp = 0.3, .wet = 0.2, .tail = 1.0});
}

Stereo CreepyLaugh(Context& ctx) {
    // A slow, creaking "heh... heh... heh-heh-heh" that climbs, in a dark empty room.
    VoiceTrack v;
    LaughStyle s;
    s.talker = Talker::Man;
    s.f0 = 82;
    s.rate = 2.8;
    s.vowel = Vowel::E;
    s.duty = 0.6;
    s.fall = 2;
    s.breath = 0.35;
    s.tension = 0.45;
    s.scale = 0.9;
    s.between = 0.12;
    s.slowdown = 0.0;
    s.jitter = 0.03;
    s.shimmer = 0.15;
    s.diplophonia = 0.3;
    s.inhale = 0.5;
    double t = Laugh(s, {4}, ctx.rng, v, 0.05);
    s.f0 = 78;
    s.fall = -7;  // climbing
    s.rate = 4.2;
    s.inhale = 0;
    Laugh(s, {6}, ctx.rng, v, t);
    Mono x = Voice(v, ctx.rng);
    LowPass(x, 3500);
    // A low hum of the room itself.
    Mono air = BrownNoise(ctx.rng, Seconds(x.size()));
    LowPass(air, 120);
    Mix(x, air, 0, 0.08);
    return Room(x, {.size = 0.78, .damp = 0.8, .wet = 0.14, .tail = 1.2});
}

Stereo SlySnicker(Context& ctx) {
    // Scheming under the breath: "heh-heh-heh", low, half through the nose, slow.
    LaughStyle s;
    s.talker = Talker::Man;
    s.f0 = 112;
    s.rate = 4.4;
    s.vowel = Vowel::Schwa;
    s.duty = 0.4;
    s.fall = 2.5;
    s.breath = 0.5;
    s.tension = 0.4;
    s.between = 0.28;
    s.scale = 0.96;
    s.slowdown = 0.25;
    s.inhale = 0.3;
    s.pause = 0.25;
    VoiceTrack v;
    Laugh(s, {4, 5}, ctx.rng, v);
    v.hiss = {{0, 0.15}};
    Mono x = Voice(v, ctx.rng);
    Peak(x, 250, 1.2, 4);  // the nose
    return Room(x, {.size = 0.25, .damp = 0.5, .wet = 0.06, .tail = 0.3});
}

Stereo BabyGiggle(Context& ctx) {
    // A baby's giggle: tiny, high, squeaky breaths in between.
    LaughStyle s;
    s.talker = Talker::Child;
    s.f0 = 470;
    s.rate = 6.2;
    s.vowel = Vowel::A;
    s.duty = 0.55;
    s.fall = 4;
    s.breath = 0.35;
    s.tension = 0.55;
    s.scale = 1.28;
    s.jitter = 0.02;
    s.shimmer = 0.1;
    s.inhale = 0.22;
    s.inhaleVoice = 0.7;
    s.pause = 0.3;
    Mono x = LaughVoice(s, {3, 2, 4}, ctx.rng);
    return Room(x, {.size = 0.35, .damp = 0.4, .wet = 0.1, .tail = 0.3});
}

Stereo ChildLaugh(Context& ctx) {
    // A boy laughing out loud: "hahahaha!", two long runs.
    LaughStyle s;
    s.talker = Talker::Child;
    s.f0 = 380;
    s.rate = 6.5;
    s.vowel = Vowel::A;
    s.duty = 0.6;
    s.fall = 6;
    s.breath = 0.3;
    s.tension = 0.6;
    s.inhale = 0.32;
    s.inhaleVoice = 0.2;
    Mono x = LaughVoice(s, {8, 6}, ctx.rng);
    return Room(x, {.size = 0.4, .damp = 0.4, .wet = 0.12, .tail = 0.3});
}

Stereo ChildGiggle(Context& ctx) {
    // A girl's quick giggles: "hihihi", short bursts, a squeak on each breath in.
    LaughStyle s;
    s.talker = Talker::Child;
    s.f0 = 460;
    s.rate = 9;
    s.vowel = Vowel::I;
    s.duty = 0.5;
    s.fall = 3;
    s.breath = 0.35;
    s.tension = 0.65;
    s.scale = 1.05;
    s.slowdown = 0.6;
    s.inhale = 0.18;
    s.inhaleVoice = 0.45;
    s.pause = 0.15;
    Mono x = LaughVoice(s, {4, 3, 6, 3}, ctx.rng);
    return Room(x, {.size = 0.2, .damp = 0.6, .wet = 0.05, .tail = 0.25});
}

Stereo Scream(Context& ctx) {
    // A woman screams: a sharp breath in, then a long high "aaah!" that cracks and fades.
    VoiceTrack v;
    const Formants a = VowelOf(Vowel::A, Talker::Woman);
    const Formants e = VowelOf(Vowel::E, Talker::Woman);
    v.seconds = 2.6;
    v.f0 = {{0, 500}, {0.3, 620}, {0.45, 880}, {0.7, 960}, {1.6, 930}, {2.2, 820}, {2.6, 640}};
    v.amp = {{0, 0}, {0.1, 0.35}, {0.24, 0}, {0.3, 0}, {0.36, 1}, {1.8, 0.9}, {2.4, 0.3}, {2.6, 0}};
    v.voicing = {{0, 0}, {0.25, 0}, {0.3, 1}};
    v.tension = {{0, 0.3}, {0.3, 1}};
    v.breath = {{0, 0.2}, {2.0, 0.25}, {2.6, 0.5}};
    v.hiss = {{0, 0.6}, {0.25, 0}, {0.4, 0.25}, {2.6, 0.35}};
    v.vowels = {{0, VowelOf(Vowel::I, Talker::Woman)}, {0.3, a}, {1.4, Blend(a, e, 0.4)}};
    v.jitter = 0.02;
    v.shimmer = 0.1;
    v.flutter = 0.04;
    v.vibratoHz = 6.5;
    v.vibratoDepth = 0.35;
    Mono x = Voice(v, ctx.rng);
    return Room(x, {.size = 0.55, .damp = 0.3, .wet = 0.15, .tail = 0.6});
}

Stereo CrowdGasp(Context& ctx) {
    // A crowd gasps, then "ooooh!" and a few "wow"s, rising and falling together.
    const double length = 3.4;
    Stereo mix;
    mix.resize(Samples(length));
    for (int k = 0; k < 24; ++k) {
        Rng r = ctx.rng.Fork(static_cast<std::uint64_t>(k) + 1);
        const Talker talker = r.Chance(0.5) ? Talker::Man : Talker::Woman;
        const double base = UsualF0(talker) * r.Range(1.0, 1.35);
        const Formants u = Scaled(VowelOf(Vowel::U, talker), r.Range(0.95, 1.05));
        const Formants o = Scaled(VowelOf(Vowel::O, talker), r.Range(0.95, 1.05));
        const Formants a = Scaled(VowelOf(Vowel::A, talker), r.Range(0.95, 1.05));
        const bool wow = r.Chance(0.3);
        VoiceTrack v;
        const double gasp = r.Range(0.0, 0.12);
        const double on = gasp + r.Range(0.3, 0.5);
        const double hold = r.Range(1.2, 1.9);
        v.seconds = std::min(on + hold + 0.1, length - 0.05);
        // The breath in, sharp, through an open mouth.
        v.amp = {{gasp, 0}, {gasp + 0.04, 0.9}, {gasp + 0.16, 0.3},      {gasp + 0.25, 0},
                 {on, 0},   {on + 0.12, 0.8},   {on + hold * 0.35, 1.0}, {on + hold, 0}};
        v.voicing = {{0, 0}, {on, 0}, {on + 0.06, 1}};
        v.hiss = {{gasp, 0.7}, {gasp + 0.25, 0}};
        v.f0 = {{on, base * 0.9}, {on + hold * 0.35, base * 1.45}, {on + hold, base * 0.8}};
        if (wow) {
            v.vowels = {{0, a},        {on, u}, {on + 0.12, u}, {on + 0.3, a}, {on + hold * 0.7, a},
                        {on + hold, u}};
        } else {
            v.vowels = {{0, a}, {on, u}, {on + hold * 0.5, o}, {on + hold, u}};
        }
        v.breath = {{0, 0.35}};
        v.tension = {{0, 0.55}};
        v.vibratoHz = r.Range(4, 6);
        v.vibratoDepth = r.Range(0.0, 0.2);
        const Mono x = Voice(v, r);
        Mix(mix, x, r.Range(0, 0.15), r.Range(0.4, 1.0), r.Range(-0.9, 0.9));
    }
    Stereo out = Room(mix, {.size = 0.7, .damp = 0.45, .wet = 0.25, .tail = 0.8});
    FadeOut(out, 0.5);
    return out;
}

Stereo ChildShout(Context& ctx) {
    // A child squeals with delight: "yaaay!", "eeee!", "wheee!"
    VoiceTrack v;
    const Formants i = VowelOf(Vowel::I, Talker::Child);
    const Formants a = VowelOf(Vowel::A, Talker::Child);
    const Formants e = VowelOf(Vowel::E, Talker::Child);
    const Formants u = VowelOf(Vowel::U, Talker::Child);
    // "Yaaay!"
    v.f0 = {{0.05, 480}, {0.2, 640}, {0.6, 700}, {0.95, 560}};
    v.amp = {{0.05, 0}, {0.1, 0.9}, {0.7, 1}, {0.95, 0}};
    v.vowels = {{0.05, i}, {0.18, a}, {0.65, a}, {0.9, e}};
    // "Eeee!" higher, straight.
    v.f0.insert(v.f0.end(), {{1.2, 700}, {1.35, 900}, {1.9, 880}, {2.1, 760}});
    v.amp.insert(v.amp.end(), {{1.2, 0}, {1.26, 1}, {1.95, 0.8}, {2.1, 0}});
    v.vowels.insert(v.vowels.end(), {{1.15, i}, {2.1, i}});
    // "Wheee-hee!" sliding up, with a hop.
    v.f0.insert(v.f0.end(),
                {{2.35, 520}, {2.8, 980}, {2.95, 980}, {3.05, 700}, {3.15, 820}, {3.5, 640}});
    v.amp.insert(v.amp.end(),
                 {{2.35, 0}, {2.42, 0.8}, {2.95, 1}, {3.02, 0.2}, {3.1, 0.9}, {3.5, 0}});
    v.vowels.insert(v.vowels.end(), {{2.35, u}, {2.5, i}, {3.5, i}});
    v.voicing = {{0, 1}, {3.02, 0.2}, {3.08, 1}};
    v.tension = {{0, 0.9}};
    v.breath = {{0, 0.2}};
    v.hiss = {{0, 0.1}};
    v.jitter = 0.015;
    v.flutter = 0.03;
    v.vibratoHz = 7;
    v.vibratoDepth = 0.2;
    v.seconds = 3.55;
    Tidy(v);
    Mono x = Voice(v, ctx.rng);
    return Room(x, {.size = 0.5, .damp = 0.3, .wet = 0.12, .tail = 0.5});
}

// One wail of a crying child: "waaah", rising, then falling away and breaking.
void Wail(VoiceTrack& v, double at, double seconds, double top, Rng& rng) {
    const Formants u = Scaled(VowelOf(Vowel::U, Talker::Child), 1.1);
    const Formants a = Scaled(VowelOf(Vowel::A, Talker::Child), 1.1);
    const Formants ae = Blend(a, Scaled(VowelOf(Vowel::E, Talker::Child), 1.1), 0.5);
    v.f0.push_back({at, top * 0.75});
    v.f0.push_back({at + seconds * 0.25, top});
    v.f0.push_back({at + seconds * 0.6, top * Semis(rng.Range(-1.5, 0.5))});
    v.f0.push_back({at + seconds, top * 0.7});
    v.amp.push_back({at, 0});
    v.amp.push_back({at + 0.08, 0.8});
    v.amp.push_back({at + seconds * 0.3, 1});
    v.amp.push_back({at + seconds * 0.8, 0.7});
    v.amp.push_back({at + seconds, 0});
    v.voicing.push_back({at, 1});
    v.voicing.push_back({at + seconds, 1});
    v.vowels.push_back({at, u});
    v.vowels.push_back({at + 0.12, a});
    v.vowels.push_back({at + seconds * 0.7, ae});
    v.vowels.push_back({at + seconds, a});
}

// Sobs on the breath in between wails: "uh-uh-uh".
void Sobs(VoiceTrack& v, double at, int count, double f0) {
    const Formants schwa = Scaled(VowelOf(Vowel::Schwa, Talker::Child), 1.1);
    for (int k = 0; k < count; ++k) {
        const double t = at + 0.13 * k;
        v.amp.push_back({t, 0});
        v.amp.push_back({t + 0.03, 0.45});
        v.amp.push_back({t + 0.08, 0});
        v.voicing.push_back({t, 0.3});
        v.voicing.push_back({t + 0.03, 0.6});
        v.voicing.push_back({t + 0.08, 0.2});
        v.f0.push_back({t, f0});
        v.f0.push_back({t + 0.08, f0 * 1.1});
        v.vowels.push_back({t, schwa});
    }
}

Stereo ChildCry(Context& ctx) {
    VoiceTrack v;
    Wail(v, 0.05, 1.25, 520, ctx.rng);
    Sobs(v, 1.35, 3, 600);
    Wail(v, 1.8, 1.0, 560, ctx.rng);
    Sobs(v, 2.85, 2, 640);
    Wail(v, 3.15, 1.3, 500, ctx.rng);
    Tidy(v);
    v.seconds = 4.5;
    v.tension = {{0, 0.8}};
    v.breath = {{0, 0.3}};
    v.hiss = {{0, 0.05}};
    v.jitter = 0.025;
    v.shimmer = 0.12;
    v.flutter = 0.05;
    v.vibratoHz = 8;
    v.vibratoDepth = 0.3;
    v.diplophonia = 0.12;
    Mono x = Voice(v, ctx.rng);
    return Room(x, {.size = 0.35, .damp = 0.4, .wet = 0.1, .tail = 0.4});
}

}  // namespace

std::vector<Recipe> LaughRecipes() {
    const auto E = Length::Effect;
    const auto S = Source::Synthesis;
    return {
        {"群众笑声.mp3", CrowdLaugh, E, S, StandIn::No, "a big audience laughing"},
        {"众人笑声.mp3", GroupLaugh, E, S, StandIn::No, "a few friends laughing together"},
        {"贱笑.mp3", Snicker, E, S, StandIn::No, "a cheeky snicker, \"hehehe\""},
        {"Dravik笑声.mp3", HeartyLaugh, E, S, StandIn::Yes, "a big man's booming, hearty laugh"},
        {"邪恶的笑.mp3", EvilLaugh, E, S, StandIn::No, "a villain's evil \"mwahahaha\""},
        {"恐怖奸笑.mp3", CreepyLaugh, E, S, StandIn::No,
         "a slow, creepy, sinister laugh in a dark room"},
        {"婴儿笑声.mp3", BabyGiggle, E, S, StandIn::No, "a baby giggling"},
        {"小孩笑声.mp3", ChildLaugh, E, S, StandIn::No, "a child laughing out loud"},
        {"小孩笑声1.mp3", ChildGiggle, E, S, StandIn::No, "a little girl's quick giggles"},
        {"奸笑声音.mp3", SlySnicker, E, S, StandIn::No, "a sly, scheming snicker under the breath"},
        {"尖叫声.mp3", Scream, E, S, StandIn::No, "a woman screaming"},
        {"惊呼声.mp3", CrowdGasp, E, S, StandIn::No, "a crowd gasping \"ooh!\" and \"wow!\""},
        {"小孩叫声.mp3", ChildShout, E, S, StandIn::No, "a child squealing with delight"},
        {"小孩哭声.mp3", ChildCry, E, S, StandIn::No, "a small child crying \"waaah\""},
    };
}

}  // namespace soundgen
