// The board's music: openings, entrances, stings and themes, all written here and played by the
// small band of band.h.
#include <algorithm>
#include <cmath>
#include <string>

#include "band.h"
#include "recipes.h"

namespace soundgen {

namespace {

using namespace band;

// A broken chord: the pitches up and back down, one every `step` beats, for `length` beats.
Notes Arp(double beat, double length, std::string_view pitches, double step, double velocity) {
    // Chord is used only to turn the pitch names into pitches; its start, length and velocity are
    // thrown away.
    const Notes chord = Chord(0, 0, pitches, 0);
    std::vector<double> order;
    for (const Note& n : chord) order.push_back(n.pitch);
    // The way down skips the top pitch, already the last note of the way up, and the bottom one,
    // which starts the next cycle. "G3 D4 G4 B4" gives G3 D4 G4 B4 G4 D4, six notes per cycle,
    // while two pitches give no way down.
    for (std::size_t i = chord.size() - 1; i-- > 1;) order.push_back(chord[i].pitch);
    Notes notes;
    // The length is rounded to whole steps: Arp(9, 1.5, ..., 0.5, 0.6) makes 3 notes, at 9, 9.5
    // and 10.
    const int count = static_cast<int>(std::lround(length / step));
    for (int i = 0; i < count; ++i) {
        // Even-numbered notes get the full velocity and odd ones 0.8 of it, so that example plays
        // 0.6, 0.48, 0.6.
        const double accent = i % 2 == 0 ? 1.0 : 0.8;
        notes.push_back({beat + i * step, step, order[static_cast<std::size_t>(i) % order.size()],
                         velocity * accent});
    }
    return notes;
}

// The same drum, `count` times every `step` beats from `beat`.
Notes Hits(double beat, int count, double step, double velocity, double accentEvery = 0) {
    Notes notes;
    for (int i = 0; i < count; ++i) {
        const double b = beat + i * step;
        // A hit is accented when its beat is a multiple of accentEvery; the 1e-6 tolerance only
        // absorbs rounding just above a multiple. With accentEvery left at 0 every hit gets 0.7 of
        // the velocity. Hits(1, 32, 0.5, 0.7, 1) plays 0.7 on whole beats and 0.49 on the halves.
        const bool accent = accentEvery > 0 && std::fmod(b, accentEvery) < 1e-6;
        notes.push_back({b, step, 60, velocity * (accent ? 1.0 : 0.7)});
    }
    return notes;
}

// The mix in its room, ending where its ring has died away (60 dB under its peak).
Stereo Finish(const Stereo& mix, const Space& space) {
    Stereo y = Room(mix, space);
    // 1e-3 of the larger channel peak is 60 dB down.
    const double floor = std::max(Peak(y.l), Peak(y.r)) * 1e-3;
    std::size_t end = y.size();
    while (end > 0 && std::fabs(y.l[end - 1]) < floor && std::fabs(y.r[end - 1]) < floor) --end;
    y.resize(std::min(y.size(), end + Samples(0.05)));
    // The fade is a tenth of the trimmed length, capped at 0.6 s: 4 s gets 0.4 s, 8 s gets 0.6 s.
    FadeOut(y, std::min(0.6, Seconds(y.size()) * 0.1));
    return y;
}

// ---- 大气开场: B-flat major, 100 bpm; trumpets, horns, low brass, strings, timpani, cymbals.
Stereo GrandOpening(Context& ctx) {
    // The one Rng is passed by reference to each part in turn, so adding or moving a part may
    // change what the parts after it draw.
    Rng& rng = ctx.rng;
    const Tempo t{100};
    Stereo mix;
    // Starting at 3, the three pickup lengths sum to 1, so the next note falls on 4 with the
    // horns, low brass, second string chord and first crash. The lengths then add 16 more, putting
    // the last chord at 20, the beat of the final horn, string, timpani and crash entries, all
    // held to 25.
    const Notes trumpets =
        Seq(3,
            "F4/.3333 F4/.3333 F4/.3334 Bb4/1.5! C5/.5 D5/1 F5/1 Eb5/1.5! D5/.5 C5/1 Bb4/1 "
            "C5/1 D5/.5 Eb5/.5 F5/2! G5/1.5! F5/.5 Eb5/.5 D5/.5 C5/1 D5+F5+Bb5/5!",
            0.8);
    Play(mix, t, trumpets, Brass, rng, {.gain = 0.65, .pan = 0.2, .width = 0.05});
    // The horn chords run unbroken from 4 to 25: one of 4 beats, six of 2, then 5 held. Their
    // velocities rise toward the end.
    Notes horns;
    Add(horns, Chord(4, 4, "F3 Bb3 D4", 0.75));
    Add(horns, Chord(8, 2, "G3 Bb3 Eb4", 0.75));
    Add(horns, Chord(10, 2, "F3 A3 C4", 0.75));
    Add(horns, Chord(12, 2, "G3 C4 Eb4", 0.75));
    Add(horns, Chord(14, 2, "F3 A3 C4", 0.8));
    Add(horns, Chord(16, 2, "G3 Bb3 Eb4", 0.8));
    Add(horns, Chord(18, 2, "F3 A3 Eb4", 0.85));
    Add(horns, Chord(20, 5, "F3 Bb3 D4 F4", 0.9));
    Play(mix, t, horns, MutedBrass, rng, {.gain = 0.35, .pan = -0.35, .width = 0.2});
    // The lengths add to 21, so the low line also runs from 4 to 25 and changes chord with the
    // horns.
    const Notes low = Seq(4, "Bb1/4 Eb2/2 F2/2 C2/2 F2/2 Eb2/2 F2/2 Bb1/5", 0.8);
    Play(mix, t, low, MutedBrass, rng, {.gain = 0.35, .pan = 0});
    // The strings leave 18 to 20 open; the run at 18, eight notes of 0.25, fills exactly that gap.
    Notes strings;
    Add(strings, Chord(0, 4, "Bb2 F3 Bb3", 0.5));
    Add(strings, Chord(4, 4, "Bb3 D4 F4 Bb4", 0.6));
    Add(strings, Chord(8, 2, "Bb3 Eb4 G4", 0.6));
    Add(strings, Chord(10, 2, "A3 C4 F4", 0.6));
    Add(strings, Chord(12, 2, "G3 C4 Eb4", 0.6));
    Add(strings, Chord(14, 2, "A3 C4 F4", 0.6));
    Add(strings, Chord(16, 2, "Bb3 Eb4 G4", 0.6));
    Add(strings, Chord(20, 5, "Bb3 D4 F4 Bb4 D5", 0.7));
    Play(mix, t, strings, Strings, rng, {.gain = 0.3, .pan = 0, .width = 0.6});
    Play(mix, t, Seq(18, "F4/.25 G4/.25 A4/.25 Bb4/.25 C5/.25 D5/.25 Eb5/.25 E5/.25", 0.75),
         StringsStab, rng, {.gain = 0.3, .pan = -0.2, .width = 0.1});
    // A roll covers the first four beats. The written part from 4 adds to 15 and ends at 19, where
    // a one-beat roll leads to the hit at 20 and a roll after it.
    Notes timp = Roll(0, 3.75, Pitch("Bb2"), 0.12, 0.85, 0.1);
    Add(timp,
        Seq(4, "Bb2/3.5! F2/.25 F2/.25 Bb2/2! F2/2 C3/2 F2/1.5 F2/.25 F2/.25 Bb2/2 F2/1", 0.8));
    Add(timp, Roll(19, 1, Pitch("F2"), 0.3, 0.8, 0.1));
    Add(timp, Seq(20, "Bb2/1!", 0.95));
    Add(timp, Roll(20.25, 2.2, Pitch("Bb2"), 0.5, 0.12, 0.1));
    Play(mix, t, timp, Timpani, rng, {.gain = 0.5, .pan = -0.1});
    // Notes fields are start, length, pitch and velocity, the order Arp fills them in. The crashes
    // fall at 4, 12 and 20.
    Play(mix, t, Notes{{4, 2, 60, 0.8}, {12, 2, 60, 0.6}, {20, 4, 60, 1.0}}, Crash, rng,
         {.gain = 0.12, .pan = 0.3});
    return Finish(mix, {.size = 0.85, .damp = 0.3, .wet = 0.25, .tail = 3.0});
}

// ---- 婚礼开场: G major in three, 84 bpm; church bells, strings, harp, glockenspiel.
Stereo WeddingOpening(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{84};
    Stereo mix;
    // The bells' descent lasts 4.5 beats (seven notes of 0.5 and one of 1); the pad enters at 3,
    // under its end.
    Play(mix, t, Seq(0, "G5/.5 F#5/.5 E5/.5 D5/.5 C5/.5 B4/.5 A4/.5 G4/1", 0.8), ChurchBell, rng,
         {.gain = 0.3, .pan = 0, .width = 0.5});
    // The melody's lengths add to 22, so from 6 it ends at 28, where the final pad chord (24 + 4)
    // also ends.
    const Notes melody = Seq(
        6, "B4/2 D5/1 C5/1.5 B4/.5 A4/1 G4/2 E5/1 D5/2 B4/1 C5/1 E5/1 A4/1 A4/2 F#4/1 G4/4", 0.7);
    Play(mix, t, melody, StringsLegato, rng, {.gain = 0.45, .pan = 0.15});
    Play(mix, t, Shift(melody, 0, 12), Glockenspiel, rng, {.gain = 0.07, .pan = 0.3});
    // The pad moves in bars of 3 beats; the chords at 9 and 10.5 split one bar into halves.
    Notes pad;
    Add(pad, Chord(3, 3, "G3 B3 D4", 0.4));
    Add(pad, Chord(6, 3, "G2 D3 B3", 0.5));
    Add(pad, Chord(9, 1.5, "A2 E3 C4", 0.5));
    Add(pad, Chord(10.5, 1.5, "D3 F#3 C4", 0.5));
    Add(pad, Chord(12, 3, "E2 B2 G3", 0.5));
    Add(pad, Chord(15, 3, "B2 D3 G3", 0.5));
    Add(pad, Chord(18, 3, "C3 E3 G3", 0.5));
    Add(pad, Chord(21, 3, "D3 F#3 A3 C4", 0.55));
    Add(pad, Chord(24, 4, "G2 D3 G3 B3", 0.55));
    Play(mix, t, pad, Strings, rng, {.gain = 0.35, .pan = 0, .width = 0.5});
    // Each harp arpeggio matches the pad chord over the same span, at two notes per beat. The last
    // bar is a written run from 24: six notes of 0.25, then a held G5.
    Notes harp;
    Add(harp, Arp(6, 3, "G3 D4 G4 B4", 0.5, 0.6));
    Add(harp, Arp(9, 1.5, "A3 E4 A4 C5", 0.5, 0.6));
    Add(harp, Arp(10.5, 1.5, "D4 F#4 A4 C5", 0.5, 0.6));
    Add(harp, Arp(12, 3, "E3 B3 E4 G4", 0.5, 0.6));
    Add(harp, Arp(15, 3, "B3 D4 G4 B4", 0.5, 0.6));
    Add(harp, Arp(18, 3, "C4 E4 G4 C5", 0.5, 0.6));
    Add(harp, Arp(21, 3, "D4 F#4 A4 C5", 0.5, 0.6));
    Add(harp, Seq(24, "G3/.25 B3/.25 D4/.25 G4/.25 B4/.25 D5/.25 G5/2", 0.6));
    Play(mix, t, harp, Pluck, rng, {.gain = 0.3, .pan = -0.35, .width = 0.15});
    Play(mix, t, Seq(24, "G5/3 D5/3", 0.7), ChurchBell, rng,
         {.gain = 0.22, .pan = 0.2, .width = 0.3});
    return Finish(mix, {.size = 0.8, .damp = 0.35, .wet = 0.3, .tail = 2.8});
}

// ---- 婚礼开场(女声): F major, 88 bpm; a woman's voice on "ah", electric piano, pad, bass.
Stereo WeddingVocal(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{88};
    Stereo mix;
    // Starting at 2, the first phrase takes 16 beats, so the second begins at 18 and the line ends
    // at 30.
    const Notes voice = Seq(2,
                            "A4/2 C5/1 D5/1 C5/3 A4/1 Bb4/1.5 A4/.5 G4/1 F4/1 G4/3.5 r/.5 "
                            "A4/2 C5/1 F5/1 D5/1.5 C5/.5 Bb4/1 G4/1 A4/4",
                            0.85);
    Singer singer;
    singer.vibrato = 0.018;
    singer.breath = 0.15;
    // Sing takes the tempo and the notes, which already start at beat 2, so the sung line is mixed
    // in at time 0.
    Mono sung = Sing(t, voice, singer, rng, Vowel::A);
    Mix(mix, sung, 0, 1.1, 0.05);
    Notes keys;
    Add(keys, Seq(0, "F3/.5 A3/.5 C4/.5 F4/.5", 0.55));
    const char* chords[] = {"F3 A3 C4", "D3 F3 A3 C4",  "Bb2 D3 F3 A3", "C3 F3 G3",
                            "A2 C3 F3", "G2 Bb2 D3 F3", "F2 C3 F3 A3"};
    const double at[] = {2, 6, 10, 14, 18, 22, 26};
    // Bars 0 to 4 play their chord twice, 2 beats each, with a softer repeat (0.42). Bar 5 puts
    // two 2-beat chords at 22 and 24 in place of chords[5]. Bar 6 holds the last chord for 5 beats
    // under an arpeggio from 26.5 that ends at 31.
    for (int i = 0; i < 7; ++i) {
        if (i == 5) {
            Add(keys, Chord(22, 2, "G2 Bb2 D3 F3", 0.55));
            Add(keys, Chord(24, 2, "C3 E3 G3 Bb3", 0.55));
        } else if (i == 6) {
            Add(keys, Chord(26, 5, chords[i], 0.6));
            Add(keys, Seq(26.5, "C4/.5 F4/.5 A4/.5 C5/3", 0.4));
        } else {
            Add(keys, Chord(at[i], 2, chords[i], 0.55));
            Add(keys, Chord(at[i] + 2, 2, chords[i], 0.42));
        }
    }
    // This chord at 16 sounds together with the loop's softer repeat of chords[3], which also
    // lands at 16 (14 + 2).
    Add(keys, Chord(16, 2, "C3 E3 G3 Bb3", 0.45));
    Play(mix, t, keys, EPiano, rng, {.gain = 0.35, .pan = -0.2, .width = 0.3});
    Notes pad;
    Add(pad, Chord(2, 4, "F3 A3 C4", 0.4));
    Add(pad, Chord(6, 4, "D3 F3 A3", 0.4));
    Add(pad, Chord(10, 4, "Bb2 D3 F3", 0.4));
    Add(pad, Chord(14, 4, "C3 G3 Bb3", 0.4));
    Add(pad, Chord(18, 4, "A2 C3 F3", 0.4));
    Add(pad, Chord(22, 2, "G2 Bb2 D3", 0.4));
    Add(pad, Chord(24, 2, "C3 E3 G3", 0.4));
    Add(pad, Chord(26, 5, "F2 A2 C3 F3", 0.45));
    Play(mix, t, pad, Pad, rng, {.gain = 0.25, .pan = 0, .width = 0.6});
    // The bass lengths add to 28, so from 2 the bass also ends at 30.
    const Notes bass =
        Seq(2, "F2/1.5 C2/.5 F2/2 D2/1.5 A1/.5 D2/2 Bb1/2 Bb1/2 C2/2 C2/2 A1/2 A1/2 G1/2 C2/2 F1/4",
            0.7);
    Play(mix, t, bass, PickBass, rng, {.gain = 0.35});
    return Finish(mix, {.size = 0.78, .damp = 0.4, .wet = 0.3, .tail = 2.5});
}

// ---- 女嘉宾出场: A major, 126 bpm; glockenspiel and celesta, harp, shaker, light claps.
Stereo LadyEntrance(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{126};
    Stereo mix;
    // Eight notes of 0.125 make one beat, leading into the tune at 1.
    Play(mix, t, Seq(0, "A4/.125 B4/.125 C#5/.125 E5/.125 F#5/.125 A5/.125 B5/.125 C#6/.125", 0.6),
         Pluck, rng, {.gain = 0.35, .pan = 0.3});
    // The tune's last note, 2 beats long, begins at 17 and ends at 19. The harp chord and last pad
    // chord enter with it, and the high run from 17.25 lasts until 19.25.
    const Notes tune =
        Seq(1,
            "C#6/.5 B5/.5 A5/.5 E5/.5 F#5/1 A5/1 B5/.5 C#6/.5 B5/.5 A5/.5 G#5/1.5 E5/.5 "
            "F#5/.5 A5/.5 C#6/.5 A5/.5 E6/1 C#6/1 D6/.5 C#6/.5 B5/.5 D6/.5 C#6/.5 B5/.5 "
            "G#5/.5 B5/.5 A5/2",
            0.8);
    Play(mix, t, tune, Glockenspiel, rng, {.gain = 0.4, .pan = 0.15});
    Play(mix, t, Shift(tune, 0, -12), Celesta, rng, {.gain = 0.3, .pan = -0.15});
    Play(mix, t, Seq(17.25, "C#6/.25 E6/.25 A6/1.5", 0.6), Glockenspiel, rng,
         {.gain = 0.25, .pan = 0.4});
    Notes harp;
    Add(harp, Arp(1, 4, "A3 C#4 E4 A4", 0.5, 0.5));
    Add(harp, Arp(5, 4, "E3 G#3 B3 E4", 0.5, 0.5));
    Add(harp, Arp(9, 4, "F#3 A3 C#4 F#4", 0.5, 0.5));
    Add(harp, Arp(13, 2, "D3 F#3 A3 D4", 0.5, 0.5));
    Add(harp, Arp(15, 2, "E3 G#3 B3 E4", 0.5, 0.5));
    Add(harp, Chord(17, 2, "A3 C#4 E4 A4", 0.55));
    Play(mix, t, harp, Pluck, rng, {.gain = 0.3, .pan = -0.4, .width = 0.1});
    // The bass lengths add to 18, so from 1 the bass ends at 19, its A1 landing on 17.
    Play(mix, t,
         Seq(1, "A2/1 r/1 A2/1 E2/1 E2/1 r/1 E2/1 B1/1 F#2/1 r/1 F#2/1 C#2/1 D2/2 E2/2 A1/3", 0.7),
         PickBass, rng, {.gain = 0.35});
    Notes pad;
    Add(pad, Chord(1, 4, "A3 C#4 E4", 0.35));
    Add(pad, Chord(5, 4, "G#3 B3 E4", 0.35));
    Add(pad, Chord(9, 4, "F#3 A3 C#4", 0.35));
    Add(pad, Chord(13, 2, "F#3 A3 D4", 0.35));
    Add(pad, Chord(15, 2, "G#3 B3 E4", 0.35));
    Add(pad, Chord(17, 3, "A3 C#4 E4", 0.35));
    Play(mix, t, pad, Pad, rng, {.gain = 0.2, .pan = 0, .width = 0.5});
    // The shaker's 32 half-beat hits cover 1 to 17, accented on whole beats. The kick on 1, 3, …,
    // 15 and the clap on 2, 4, …, 16 alternate, both at 0.7 of their velocity since no accent is
    // set.
    Play(mix, t, Hits(1, 32, 0.5, 0.7, 1), Shaker, rng, {.gain = 0.2, .pan = 0.5});
    Play(mix, t, Hits(2, 8, 2, 0.6), Clap, rng, {.gain = 0.12, .pan = -0.1});
    Play(mix, t, Hits(1, 8, 2, 0.5), Kick, rng, {.gain = 0.25});
    return Finish(mix, {.size = 0.6, .damp = 0.3, .wet = 0.22, .tail = 2.2});
}

// ---- 男嘉宾出场: E, 100 bpm with a little swing; drums, synth bass, guitars, brass stabs.
Stereo GentlemanEntrance(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{100, 0.12};
    Stereo mix;
    Notes bass, guitar, kick, snare, hat, brass;
    // Each bar's parts add to 4 beats. The guitar's lengths are 1.5 + 1 + 0.5 + 0.75 + 0.25, and
    // the kick's 1.5 + 1 + 1.5 put hits at 0, 1.5 and 2.5.
    for (int bar = 0; bar < 4; ++bar) {
        const double b = bar * 4;
        Add(bass, Seq(b, "E2/.5 r/.25 E2/.25 G2/.5 A2/.5 Bb2/.25 B2/.5' r/.25 D3/.5 E3/.5", 0.9));
        Add(guitar, Seq(b, "E2+B2+E3/1.5! r/1 G2+D3+G3/.5 A2+E3+A3/.75' r/.25", 0.8));
        Add(kick, Seq(b, "C4/1.5 C4/1 C4/1.5", 0.9));
        // The snares land on beats 1 and 3 of each bar.
        Add(snare, Seq(b + 1, "C4/2 C4/1", 0.8));
        Add(hat, Hits(b, 8, 0.5, 0.7, 1));
    }
    // The fill takes the last beat of bar 4 with four quarter-beat hits from 15; the first sits on
    // top of that bar's own snare at 15.
    Add(snare, Seq(15, "C4/.25 C4/.25 C4/.25 C4/.25", 0.7));
    // Stabs at 5.5, 7.5, 13.5 and 14.5, and a 4-beat run from 10, lead into the chord at 16. The
    // last bass, guitar and kick notes and the second crash land there too.
    Add(brass, Chord(5.5, 0.25, "G#3 D4 G4", 0.9));
    Add(brass, Chord(7.5, 0.5, "G#3 D4 G4", 0.9));
    Add(brass, Seq(10, "B4/.5 D5/.5 E5/.5' r/.5 G5/.5 E5/.5 D5/.5 B4/.5", 0.8));
    Add(brass, Chord(13.5, 0.25, "G#3 D4 G4", 0.9));
    Add(brass, Chord(14.5, 0.5, "A3 D4 G4", 0.9));
    Add(brass, Chord(16, 3, "G#3 D4 F#4 B4", 1.0));
    Add(bass, Seq(16, "E2/3", 1.0));
    Add(guitar, Chord(16, 3, "E2 B2 E3 G#3", 0.9));
    Add(kick, Seq(16, "C4/1", 1.0));
    Play(mix, t, bass, Bass, rng, {.gain = 0.5});
    Play(mix, t, guitar, PowerChord, rng, {.gain = 0.18, .pan = -0.45, .width = 0.1});
    Play(mix, t, brass, Brass, rng, {.gain = 0.3, .pan = 0.35, .width = 0.2});
    Play(mix, t, kick, Kick, rng, {.gain = 0.6});
    Play(mix, t, snare, Snare, rng, {.gain = 0.35, .pan = 0.05});
    Play(mix, t, hat, HiHat, rng, {.gain = 0.12, .pan = 0.3});
    Play(mix, t, Notes{{0, 2, 60, 0.7}, {16, 3, 60, 1.0}}, Crash, rng, {.gain = 0.15, .pan = -0.3});
    return Finish(mix, {.size = 0.5, .damp = 0.4, .wet = 0.15, .tail = 1.8});
}

// ---- 客串背景: D major, 92 bpm, swung; electric piano, round bass, vibraphone, brushed kit.
Stereo CameoBackground(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{92, 0.28};
    Stereo mix;
    // Six bars of 4 beats take the progression to 24. A two-chord turn from 24 to 28 leads to the
    // chord held from 28.
    const char* chords[] = {"D3 F#3 A3 C#4", "B2 D3 F#3 A3",  "E3 G3 B3 D4",
                            "A2 G3 C#4 E4",  "D3 F#3 A3 C#4", "B2 D3 F#3 A3"};
    const char* roots[] = {"D2", "B1", "E2", "A1", "D2", "B1"};
    const char* fifths[] = {"A2", "F#2", "B2", "E2", "A2", "F#2"};
    const char* leads[] = {"C#2", "D2", "G#1", "C#2", "C#2", "D2"};
    Notes keys, bass;
    // Each bar's keys play at 0, 1.5 and 2.5 for 1.5, 0.5 and 1.5 beats, leaving 2 to 2.5 open.
    // The bass is built as text: bar 0 gives "D2/1.5 A2/.5 D2/1.5 C#2/.5", four beats. Its last
    // note, from leads, sits a step from the next root (G#1 before A1).
    for (int bar = 0; bar < 6; ++bar) {
        const double b = bar * 4;
        Add(keys, Chord(b, 1.5, chords[bar], 0.55));
        Add(keys, Chord(b + 1.5, 0.5, chords[bar], 0.4));
        Add(keys, Chord(b + 2.5, 1.5, chords[bar], 0.45));
        Add(bass, Seq(b,
                      std::string(roots[bar]) + "/1.5 " + fifths[bar] + "/.5 " + roots[bar] +
                          "/1.5 " + leads[bar] + "/.5",
                      0.75));
    }
    Add(keys, Chord(24, 1.5, "E3 G3 B3 D4", 0.55));
    Add(keys, Chord(25.5, 0.5, "E3 G3 B3 D4", 0.4));
    Add(keys, Chord(26, 1.5, "A2 G3 C#4 E4", 0.5));
    Add(keys, Chord(27.5, 0.5, "A2 G3 C#4 E4", 0.4));
    Add(keys, Chord(28, 5, "D3 F#3 A3 C#4 E4", 0.55));
    Add(bass, Seq(24, "E2/1.5 B1/.5 A1/1.5 C#2/.5 D2/4", 0.75));
    Play(mix, t, keys, EPiano, rng, {.gain = 0.3, .pan = -0.15, .width = 0.35});
    Play(mix, t, bass, PickBass, rng, {.gain = 0.45});
    // The tune's lengths add to 32, so it ends at 32, inside the last keys chord (28 + 5 = 33).
    const Notes tune =
        Seq(0,
            "r/1 F#5/.5 A5/.5 C#6/1 A5/1 B5/1.5 A5/.5 F#5/2 r/1 G5/.5 B5/.5 D6/1 B5/1 "
            "C#6/1.5 B5/.5 A5/1 G5/1 F#5/1 A5/.5 F#5/.5 E5/1 D5/1 B4/1.5 D5/.5 F#5/2 "
            "E5/1 G5/1 A5/1 G5/1 F#5/4",
            0.65);
    Play(mix, t, tune, Vibes, rng, {.gain = 0.3, .pan = 0.3});
    Notes kick, snare, hat;
    // Seven bars of drums reach 28, and one last kick sounds on 28 itself.
    for (int bar = 0; bar < 7; ++bar) {
        const double b = bar * 4;
        Add(kick, Seq(b, "C4/1.5 C4/2.5", 0.7));
        Add(snare, Seq(b + 1, "C4/2 C4/1", 0.35));
        Add(hat, Hits(b, 8, 0.5, 0.45, 1));
    }
    Add(kick, Seq(28, "C4/1", 0.6));
    Play(mix, t, kick, Kick, rng, {.gain = 0.4});
    Play(mix, t, snare, Snare, rng, {.gain = 0.15, .pan = -0.1});
    Play(mix, t, hat, HiHat, rng, {.gain = 0.08, .pan = 0.35});
    Stereo y = Finish(mix, {.size = 0.55, .damp = 0.5, .wet = 0.18, .tail = 2.0});
    // The low-pass comes after Finish, so it softens the room and tail as well as the dry parts,
    // the same on both channels.
    for (Mono* ch : {&y.l, &y.r}) LowPass(*ch, 8000, 0.7);
    return y;
}

// ---- 刘华强出场: F-sharp minor, 96 bpm; low strings and piano ostinato, muted brass, trem
// strings, ticking hat, timpani and deep hits.
Stereo ToughGuyEntrance(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{100};
    Stereo mix;
    Notes ostinato;
    // Three bars on F#, then at 12 the same figure from A. Eight notes of 0.5 make each bar 4
    // beats, 16 in all.
    for (int bar = 0; bar < 3; ++bar)
        Add(ostinato,
            Seq(bar * 4, "F#2/.5' F#2/.5' F#3/.5' F#2/.5' G2/.5' F#2/.5' C3/.5' F#2/.5'", 0.8));
    Add(ostinato, Seq(12, "A2/.5' A2/.5' A3/.5' A2/.5' Bb2/.5' A2/.5' Eb3/.5' A2/.5'", 0.9));
    Play(mix, t, ostinato, StringsStab, rng, {.gain = 0.4, .pan = -0.25});
    Play(mix, t, Shift(ostinato, 0, -12), Piano, rng, {.gain = 0.35, .pan = 0.1});
    // From 4 the motif's lengths add to 12, so it ends at 16, where the string and brass chords
    // and the second Boom land.
    const Notes motif =
        Seq(4, "F#3/1.5 G3/.5 F#3/1 C4/1 A3/1.5 G#3/.5 F#3/2 C4/1 C#4/1 D4/1 Eb4/1", 0.85);
    Play(mix, t, motif, MutedBrass, rng, {.gain = 0.45, .pan = 0.2});
    Play(mix, t, Shift(motif, 0, -12), MutedBrass, rng, {.gain = 0.3, .pan = -0.1});
    Play(mix, t, Chord(0, 16, "F#4 C5", 0.35), Tremolo, rng, {.gain = 0.2, .pan = 0, .width = 0.6});
    // 64 quarter-beat ticks fill 0 to 16, with every fourth one accented.
    Play(mix, t, Hits(0, 64, 0.25, 0.6, 1), HiHat, rng, {.gain = 0.07, .pan = 0.4});
    // Three 4-beat F#s, then an A2 of 2 beats and four halves, again ending exactly at 16.
    Play(mix, t, Seq(0, "F#2/4 F#2/4 F#2/4 A2/2 A2/.5 A2/.5 A2/.5 A2/.5", 0.8), Timpani, rng,
         {.gain = 0.4, .pan = -0.1});
    Play(mix, t, Chord(16, 4, "F#2 C#3 F#3 A3 G4", 1.0), StringsStab, rng,
         {.gain = 0.45, .pan = 0, .width = 0.4});
    Play(mix, t, Chord(16, 3, "F#2 C#3 F#3 A3", 1.0), MutedBrass, rng,
         {.gain = 0.35, .pan = 0.15, .width = 0.2});
    Play(mix, t, Notes{{0, 1, 30, 0.7}, {16, 1, 30, 1.0}}, Boom, rng, {.gain = 0.7});
    return Finish(mix, {.size = 0.75, .damp = 0.5, .wet = 0.25, .tail = 2.0});
}

// ---- 牵手成功: D major, 140 bpm; a glockenspiel run, a brass and strings "ta-da", bells.
Stereo MatchMade(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{140};
    Stereo mix;
    // The run takes 2 beats (six notes of 0.25 and one of 0.5), landing on the brass at 2.
    Play(mix, t, Seq(0, "D5/.25 F#5/.25 A5/.25 D6/.25 F#6/.25 A6/.25 D7/.5", 0.8), Glockenspiel,
         rng, {.gain = 0.35, .pan = 0.2});
    // A chord at 2, a pickup chord at 2.75 joined by the strings, then the long chord at 3, where
    // the timpani, celesta, bell and crash all enter.
    Play(mix, t, Seq(2, "A4+D5+F#5/.5! r/.25 A4+D5+F#5/.25 D5+F#5+A5/3!", 0.9), Brass, rng,
         {.gain = 0.3, .pan = -0.1, .width = 0.2});
    Play(mix, t, Chord(2.75, 3, "D3 A3 D4 F#4 A4", 0.8), StringsStab, rng,
         {.gain = 0.3, .pan = 0, .width = 0.5});
    Play(mix, t, Seq(3, "D2/3", 0.9), Timpani, rng, {.gain = 0.4});
    Play(mix, t, Seq(3, "D6/.5 A5/.5 F#6/.5 D7/2.5", 0.75), Celesta, rng,
         {.gain = 0.35, .pan = 0.35});
    Play(mix, t, Seq(3, "D6/3", 0.7), ChurchBell, rng, {.gain = 0.25, .pan = -0.3});
    Play(mix, t, Notes{{3, 2, 60, 0.9}}, Crash, rng, {.gain = 0.12, .pan = 0.2});
    return Finish(mix, {.size = 0.7, .damp = 0.3, .wet = 0.22, .tail = 1.6});
}

// ---- 牵手失败: a muted trombone falling by half steps, the last note wobbling.
Stereo NoMatch(Context& ctx) {
    const Tempo t{92};
    // Each note starts 0.75 after the last but lasts only 0.62, so short gaps separate them; the
    // last holds for 2.6.
    const Notes notes{{0, 0.62, Pitch("C4"), 0.8},
                      {0.75, 0.62, Pitch("B3"), 0.8},
                      {1.5, 0.62, Pitch("Bb3"), 0.8},
                      {2.25, 2.6, Pitch("A3"), 0.85}};
    Mono x = Trombone(t, notes, ctx.rng, 1.0);
    return Finish(ToStereo(x), {.size = 0.4, .damp = 0.5, .wet = 0.15, .tail = 0.6});
}

// ---- 灭灯声音: a heavy switch, then everything powering down.
Stereo LightOff(Context& ctx) {
    Rng& rng = ctx.rng;
    const double len = 2.3;
    // 2.3 s leaves room for everything below: the fall starts at 0.065 s (0.045 + 0.02), lasts 1.8
    // s and ends at 1.865 s.
    Mono x(Samples(len));
    // "Ka-chunk": the lever's latch lets go, then the contact block slams home.
    Mono latch = WhiteNoise(rng, 0.004);
    // The latch sounds at 0 and the slam 45 ms later, the two parts of the switch.
    Mix(x, Resonate(latch, {{2900, 0.03, 1}, {4700, 0.02, 0.6}}), 0, 0.5);
    const double at = 0.045;
    Mono thump = Tone(Wave::Sine, Glide(120, 42, 0.25, 0.5));
    Apply(thump, Decay(0.22, 0.25, 0.001));
    Mix(x, thump, at, 1.0);
    Mono body = WhiteNoise(rng, 0.08);
    LowPass(body, 350);
    Apply(body, Decay(0.07, 0.08, 0.001));
    Mix(x, body, at, 1.5);
    Mono click = WhiteNoise(rng, 0.006);
    Mono clack =
        Resonate(click, {{1150, 0.06, 1}, {2630, 0.04, 0.7}, {3920, 0.03, 0.5}, {610, 0.08, 0.8}});
    Mix(x, clack, at, 1.2);
    Mix(x, click, at, 0.5);
    const double fall = 1.8;
    Mono f(Samples(fall));
    // The fall is eased by (1 − u)^2.2: 550 Hz at the start, about 143 Hz halfway (30 + 520 ×
    // 0.218), and 30 Hz at the end.
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double u = Seconds(i) / fall;
        f[i] = static_cast<float>(30 + 520 * std::pow(1 - u, 2.2));
    }
    Mono synth = Tone(Wave::Saw, f);
    Mono sq = Tone(Wave::Square, Glide(275, 16, fall, 0.45));
    Mix(synth, sq, 0, 0.5);
    Mono cut = Glide(6000, 120, fall, 0.5);
    Sweep(synth, cut, 1.5);
    // The envelope rises in 30 ms, sinks to 0.55 by 1 s and reaches 0 at the end of the fall.
    Mono env = Line({{0, 0}, {0.03, 1}, {1.0, 0.55}, {fall, 0}}, fall);
    Apply(synth, env);
    Mono hum = Tone(Wave::Saw, Glide(100, 40, fall, 1));
    LowPass(hum, 400);
    Apply(hum, Line({{0, 0.5}, {fall, 0}}, fall));
    Mix(synth, hum, 0, 0.4);
    Mix(x, synth, at + 0.02, 0.5);
    return Finish(ToStereo(x), {.size = 0.5, .damp = 0.5, .wet = 0.15, .tail = 0.4});
}

// ---- 非诚勿扰亮灯: a bright struck "ding" with a sparkle rising out of it.
Stereo LightOn(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{120};
    Stereo mix;
    Play(mix, t, Chord(0, 2, "E6 B6", 0.9), Glockenspiel, rng,
         {.gain = 0.45, .pan = 0, .width = 0.2});
    Play(mix, t, Seq(0, "E5/2", 0.8), Vibes, rng, {.gain = 0.35, .pan = 0});
    Notes sparkle;
    // Ten rising pitches. The sparkle notes start 0.14 beats apart from 0.3, so the last starts at
    // 1.56, with velocity growing from 0.5 to 0.86.
    const double scale[] = {Pitch("E6"), Pitch("F#6"), Pitch("G#6"), Pitch("B6"), Pitch("C#7"),
                            Pitch("E7"), Pitch("F#7"), Pitch("G#7"), Pitch("B7"), Pitch("C#8")};
    for (int i = 0; i < 10; ++i) sparkle.push_back({0.3 + i * 0.14, 0.3, scale[i], 0.5 + 0.04 * i});
    Play(mix, t, sparkle, Celesta, rng, {.gain = 0.22, .pan = 0, .width = 0.8});
    // 1.6 s of noise, band-swept from 2000 up to 11000 Hz, swells to its peak at 0.9 s. It is
    // mixed in 0.1 s from the start at a gain of 0.025.
    Mono air = WhiteNoise(rng, 1.6);
    Sweep(air, Glide(2000, 11000, 1.6, 0.7), 3, SvfMode::Band);
    Apply(air, Line({{0, 0}, {0.9, 1}, {1.6, 0}}, 1.6));
    Mix(mix, air, 0.1, 0.025, 0.3);
    return Finish(mix, {.size = 0.7, .damp = 0.2, .wet = 0.3, .tail = 1.0});
}

// ---- 新闻联播: E major, 84 bpm; a broad brass chorale with a choir, a driving low string
// pulse, tremolo strings and timpani.
Stereo EveningNews(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{84};
    Stereo mix;
    // The tune's lengths add to 15; its last note starts at 12 with the final chords and is held 3
    // beats with them.
    const Notes tune =
        Seq(0, "B4/1! E5/1.5 F#5/.5 G#5/1 A5/1.5! G#5/.5 F#5/1 E5/1 C#5/1 D#5/1 E5/1 F#5/1 E5/3!",
            0.85);
    Play(mix, t, tune, Brass, rng, {.gain = 0.4, .pan = 0.1});
    const char* chords[] = {"E3 G#3 B3",     "E3 G#3 B3 E4", "A2 E3 A3 C#4",
                            "B2 F#3 A3 D#4", "A2 E3 A3 C#4", "B2 F#3 B3 D#4"};
    const char* upper[] = {"G#4 B4 E5",  "G#4 B4 E5", "A4 C#5 E5",
                           "A4 D#5 F#5", "A4 C#5 E5", "B4 D#5 F#5"};
    const char* roots[] = {"E2", "E2", "A1", "B1", "A1", "B1"};
    Notes horns, choir, pulse;
    // Six chords of 2 beats fill 0 to 12. Under each, the pulse plays the root four times, half a
    // beat apart, the first louder (0.9 against 0.6), once as written and once shifted.
    for (int i = 0; i < 6; ++i) {
        Add(horns, Chord(i * 2, 2, chords[i], 0.7 + 0.02 * i));
        Add(choir, Chord(i * 2, 2, upper[i], 0.6));
        for (int k = 0; k < 4; ++k) {
            Add(pulse, Shift(Chord(i * 2 + k * 0.5, 0.25, roots[i], k == 0 ? 0.9 : 0.6), 0, 12));
            Add(pulse, Chord(i * 2 + k * 0.5, 0.25, roots[i], k == 0 ? 0.9 : 0.6));
        }
    }
    Add(horns, Chord(12, 3, "E2 B2 E3 G#3 B3", 0.85));
    Add(choir, Chord(12, 3, "G#4 B4 E5 G#5", 0.7));
    Play(mix, t, horns, MutedBrass, rng, {.gain = 0.3, .pan = -0.25, .width = 0.3});
    Play(mix, t, choir, Choir, rng, {.gain = 0.5, .pan = 0, .width = 0.6});
    // The same choir notes are played again by Tremolo, at about a quarter of the Choir's gain.
    Play(mix, t, choir, Tremolo, rng, {.gain = 0.12, .pan = 0, .width = 0.7});
    Play(mix, t, pulse, StringsStab, rng, {.gain = 0.3, .pan = -0.1, .width = 0.2});
    Play(mix, t, Seq(12, "E1+E2/3", 0.8), Strings, rng, {.gain = 0.4});
    // Timpani on 0, 2, 4 and 6, then a roll from 10 into the hit at 12.
    Notes timp = Seq(0, "E2/2! B2/2 A2/2 B2/2", 0.7);
    Add(timp, Roll(10, 2, Pitch("B2"), 0.2, 0.85, 0.1));
    Add(timp, Seq(12, "E2/2!", 1.0));
    Play(mix, t, timp, Timpani, rng, {.gain = 0.45, .pan = -0.1});
    return Finish(mix, {.size = 0.88, .damp = 0.35, .wet = 0.28, .tail = 2.4});
}

// ---- 今日说法: D minor, 84 bpm; a piano ostinato, a ticking clock, strings, a deep hit.
Stereo LawProgramme(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{88};
    Stereo mix;
    Notes piano;
    // Four bars of eight half-beat notes fill 0 to 16, before the final chord.
    Add(piano, Seq(0, "D3/.5 A3/.5 F4/.5 A3/.5 D3/.5 A3/.5 F4/.5 A3/.5", 0.6));
    Add(piano, Seq(4, "Bb2/.5 F3/.5 D4/.5 F3/.5 Bb2/.5 F3/.5 D4/.5 F3/.5", 0.6));
    Add(piano, Seq(8, "G2/.5 D3/.5 Bb3/.5 D3/.5 G2/.5 D3/.5 Bb3/.5 D3/.5", 0.65));
    Add(piano, Seq(12, "A2/.5 E3/.5 C#4/.5 E3/.5 A2/.5 E3/.5 C#4/.5 G3/.5", 0.7));
    Add(piano, Chord(16, 3, "D2 D3 F3 A3", 0.85));
    Play(mix, t, piano, Piano, rng, {.gain = 0.45, .pan = -0.15});
    // From 2 the tune's lengths add to 17; its last D5 starts at 16, with the final chord.
    const Notes tune = Seq(2, "A4/1 D5/1 F5/3 E5/1 D5/2 C5/1 Bb4/1 A4/4 D5/3", 0.7);
    Play(mix, t, tune, StringsLegato, rng, {.gain = 0.4, .pan = 0.2});
    Play(mix, t, Shift(tune, 0, -12), StringsLegato, rng, {.gain = 0.25, .pan = -0.2});
    Notes low;
    Add(low, Seq(0, "D2/4 Bb1/4 G1/4 A1/4", 0.6));
    Play(mix, t, low, Strings, rng, {.gain = 0.45});
    Play(mix, t, Chord(16, 3, "D3 F3 A3 D4", 0.7), Strings, rng,
         {.gain = 0.35, .pan = 0, .width = 0.5});
    Notes tick;
    // One tick per beat from 0 to 15, alternating 0.8 and 0.5.
    for (int i = 0; i < 16; ++i)
        tick.push_back({static_cast<double>(i), 0.1, 60, i % 2 == 0 ? 0.8 : 0.5});
    Play(mix, t, tick, HiHat, rng, {.gain = 0.12, .pan = 0.45});
    // At 16 the Boom, the timpani and the final piano and string chords all land together.
    Play(mix, t, Notes{{16, 1, 30, 1.0}}, Boom, rng, {.gain = 0.7});
    Play(mix, t, Seq(16, "D2/3!", 1.0), Timpani, rng, {.gain = 0.4});
    return Finish(mix, {.size = 0.7, .damp = 0.5, .wet = 0.22, .tail = 2.0});
}

// A cartoon voice: a bright little formant voice singing "ring" or "ding" on one pitch.
enum class Word { Ring, Ding };
Mono RingDing(double hz, double seconds, Word word, Rng& rng) {
    const bool ring = word == Word::Ring;
    const std::size_t n = Samples(seconds);
    Mono f(n), f1(n), f2(n), amp(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = Seconds(i) / seconds;
        const double t = Seconds(i);
        // The pitch starts 6% sharp and settles with a 30 ms time constant (about 2.2% sharp at 30
        // ms). Over the last 30% of the syllable it falls by up to 1.2% (0.04 × 0.3).
        f[i] = static_cast<float>(hz * (1 + 0.06 * std::exp(-t / 0.03)) *
                                  (1 - 0.04 * std::max(0.0, u - 0.7)));
        // "r" (or "d") opening into "i", closing into "ng".
        const double open = std::min(1.0, t / (ring ? 0.06 : 0.015));
        // "Ring" moves its formants from 450 and 1400 Hz to 330 and 2700 Hz; "ding" holds those
        // end values from the start.
        f1[i] = static_cast<float>(ring ? 450 - 120 * open : 330);
        f2[i] = static_cast<float>(ring ? 1400 + 1300 * open : 2700);
        // From 55% to 85% of the syllable, the second formant drops to 0.55 of its value and the
        // level to 0.4. Halfway, at 70%, they stand at 0.775 and 0.7.
        const double nasal = std::clamp((u - 0.55) / 0.3, 0.0, 1.0);
        f2[i] = static_cast<float>(f2[i] * (1 - 0.45 * nasal));
        // The attack is 40 ms for "ring" and 4 ms for "ding"; the last 30 ms fall to zero at the
        // end.
        amp[i] = static_cast<float>((ring ? std::min(1.0, t / 0.04) : std::min(1.0, t / 0.004)) *
                                    (1 - 0.6 * nasal) * std::min(1.0, (seconds - t) / 0.03));
    }
    Mono src = Tone(Wave::Saw, f, rng.Uniform());
    // One saw feeds three band-passed copies, two following the formants and one fixed at 3300 Hz,
    // weighted 1, 0.6 and 0.3.
    Mono a = src, b = src, c = src;
    Sweep(a, f1, 6, SvfMode::Band);
    Sweep(b, f2, 8, SvfMode::Band);
    BandPass(c, 3300, 4);
    Mono x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>((a[i] + 0.6 * b[i] + 0.3 * c[i]) * amp[i]);
    return x;
}

// A lip trill over a moped engine: "brrrm", rising.
Mono Brrrm(double seconds, double from, double to, Rng& rng) {
    const std::size_t n = Samples(seconds);
    Mono f = Glide(from, to, seconds, 0.6);
    Mono src = Tone(Wave::Saw, f, rng.Uniform());
    // sub is the glide at half its frequency, an octave down, for the square buzz.
    Mono sub = f;
    for (float& v : sub) v *= 0.5f;
    Mono buzz = Tone(Wave::Square, sub, rng.Uniform());
    Mix(src, buzz, 0, 0.4);
    Mono x = src;
    BandPass(x, 600, 1.5);
    Mono y = src;
    BandPass(y, 1100, 3);
    Mix(x, y, 0, 0.5);
    Mix(x, src, 0, 0.15);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = Seconds(i);
        // The level swings between 0.1 and 1. The rate term grows from 26 to 34 over the clip, but
        // because it multiplies t, the phase's derivative makes the trill speed from 26 Hz to 42
        // Hz.
        const double trill = 0.55 + 0.45 * std::sin(2 * kPi * (26 + 8 * t / seconds) * t);
        // 30 ms in, 80 ms out.
        const double env = std::min(1.0, t / 0.03) * std::min(1.0, (seconds - t) / 0.08);
        x[i] = static_cast<float>(x[i] * trill * env);
    }
    // Saturation comes after the trill and envelope, so it shapes the final signal.
    Saturate(x, 2.5);
    return x;
}

// ---- Crazy Frog - 特效音效: G minor, 136 bpm; an octave-bouncing square riff, four on the floor,
// a buzzing "brrrm" and a little "ring-ding" voice.
Stereo FrogRiff(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{136};
    Stereo mix;
    // The first brrrm sits 0.05 s in, ahead of the riff, which starts at beat 2.
    Mix(mix, Brrrm(0.9, 95, 190, rng), 0.05, 0.6, -0.1);
    Notes riff;
    // Two 4-beat bars from 2 and 6, then beats 10 to 12 are left to the voice, and a closing
    // phrase runs from 12 to 15.5.
    Add(riff, Seq(2, "G4/.5' G5/.5' G4/.5' F5/.5' G4/.5' D5/.5' Bb4/.5' C5/.5'", 0.8));
    Add(riff, Seq(6, "G4/.5' G5/.5' G4/.5' F5/.5' D5/.5' C5/.5' Bb4/.5' A4/.5'", 0.8));
    Add(riff, Seq(12, "Bb4/.5' C5/.5' D5/.5' F5/.5' G5/1.5", 0.85));
    Play(mix, t, riff, SquareLead, rng, {.gain = 0.3, .pan = 0.15});
    // At 136 bpm a beat is 60 / 136 ≈ 0.441 s; RingDing needs this because it takes seconds.
    const double beat = 60.0 / t.bpm;
    struct Syllable {
        double at;
        double len;
        const char* pitch;
        Word word;
    };
    // The syllable lengths add to 2, filling 10 to 12 exactly.
    const Syllable words[] = {{10, 0.5, "D5", Word::Ring},
                              {10.5, 0.25, "D5", Word::Ding},
                              {10.75, 0.5, "D5", Word::Ding},
                              {11.25, 0.25, "F5", Word::Ding},
                              {11.5, 0.5, "G5", Word::Ding}};
    // Each syllable takes 95% of its span, leaving a small gap: 0.5 beat gives 0.5 × 0.441 × 0.95
    // ≈ 0.21 s. t.At turns the beat into the mixing time.
    for (const Syllable& s : words)
        Mix(mix, RingDing(MidiHz(Pitch(s.pitch)), s.len * beat * 0.95, s.word, rng), t.At(s.at),
            0.55, -0.05);
    // The second brrrm lands at 14, with the last bass note, the last kick and the Lead chord.
    Mix(mix, Brrrm(0.8, 110, 240, rng), t.At(14), 0.55, 0.1);
    Notes bass;
    // Offbeat bass from 2.5 to 13.5: G2 for the first eight notes, Eb2 at 10.5 and 11.5 under the
    // voice, F2 at 12.5 and 13.5.
    for (int i = 0; i < 12; ++i)
        bass.push_back({2.5 + i, 0.4,
                        Pitch(i < 4   ? "G2"
                              : i < 8 ? "G2"
                                      : (i < 10 ? "Eb2" : "F2")),
                        0.8});
    bass.push_back({14, 1.5, Pitch("G2"), 0.9});
    Play(mix, t, bass, Bass, rng, {.gain = 0.45});
    // A kick on every beat from 2 to 14, hats between them from 2.5 to 13.5, and claps on 3, 5, …,
    // 13.
    Notes kick = Hits(2, 13, 1, 0.9);
    Play(mix, t, kick, Kick, rng, {.gain = 0.6});
    Play(mix, t, Hits(2.5, 12, 1, 0.7), HiHat, rng, {.gain = 0.12, .pan = 0.3});
    Play(mix, t, Hits(3, 6, 2, 0.8), Clap, rng, {.gain = 0.2, .pan = -0.1});
    Play(mix, t, Chord(14, 2, "G3 D4 G4", 0.8), Lead, rng, {.gain = 0.18, .pan = 0, .width = 0.4});
    return Finish(mix, {.size = 0.4, .damp = 0.4, .wet = 0.12, .tail = 0.8});
}

// ---- 恐怖笛声: a lone breathy flute in A minor, slow, in a large dark room.
Stereo HorrorFlute(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{62};
    // The lengths add to 6.5, so the pushed note follows the line directly.
    Notes tune = Seq(0, "E5/1.5 F5/.5 B4/1.25 r/.25 C5/.5 A4/.5 G#4/.5 A4/1.5", 0.7);
    // Pitch numbers may be fractional; this note sits 0.6 below A4.
    tune.push_back({6.5, 1.0, Pitch("A4") - 0.6, 0.55});  // the last note sags, out of tune
    Mono x = Flute(t, tune, rng, 0.16);
    Stereo mix = ToStereo(x);
    Mono wind = PinkNoise(rng, 8.5);
    LowPass(wind, 400);
    // The wind's band sweeps 200 → 500 → 250 → 300 Hz over its 8.5 s, with a 1.5 s fade in and a 2
    // s fade out.
    Sweep(wind, Line({{0, 200}, {3, 500}, {6, 250}, {8.5, 300}}, 8.5), 2, SvfMode::Band);
    FadeIn(wind, 1.5);
    FadeOut(wind, 2);
    Mix(mix, wind, 0, 0.12, -0.3);
    return Finish(mix, {.size = 0.92, .damp = 0.75, .wet = 0.45, .tail = 2.0});
}

// ---- 恐怖音效: a screeching cluster of strings over a deep hit, into a long dark tail.
Stereo HorrorSting(Context& ctx) {
    Rng& rng = ctx.rng;
    const Tempo t{60};
    Stereo mix;
    // A close cluster held for 0.9 beats over a low tremolo cluster; the high pair enters at 0.5
    // and outlasts the stab.
    Play(mix, t, Chord(0, 0.9, "C5 C#5 F#5 G5 C6", 1.0), StringsStab, rng,
         {.gain = 0.35, .pan = 0, .width = 0.6});
    Play(mix, t, Chord(0, 2.2, "C2 C#2 G2", 0.8), Tremolo, rng,
         {.gain = 0.4, .pan = 0, .width = 0.3});
    // High violins hang on after the stab, shivering a semitone apart, fading into the dark.
    Play(mix, t, Chord(0.5, 2.2, "E6 F6", 0.5), Tremolo, rng,
         {.gain = 0.18, .pan = 0, .width = 0.8});
    // A saw rising from 1750 Hz to 2500 Hz over 1.4 s, its level moved by a 9 Hz sine.
    Mono screech = Tone(Wave::Saw, Line({{0, 1750}, {0.5, 2350}, {1.4, 2500}}, 1.4));
    Mono wob = Tone(Wave::Sine, 9, 1.4);
    for (std::size_t i = 0; i < screech.size(); ++i)
        screech[i] *= static_cast<float>(0.7 + 0.3 * wob[i]);
    BandPass(screech, 2600, 1.2);
    // The envelope comes in over 20 ms, is at 0.6 by 0.9 s and is silent at 1.4 s.
    Apply(screech, Line({{0, 0}, {0.02, 1}, {0.9, 0.6}, {1.4, 0}}, 1.4));
    Mix(mix, screech, 0, 0.35, 0.3);
    Play(mix, t, Notes{{0, 1, 30, 1.0}}, Boom, rng, {.gain = 0.9});
    Mono dark = BrownNoise(rng, 3.5);
    LowPass(dark, 250);
    // The dark noise rises over 0.3 s, then fades across the rest of its 3.5 s.
    Apply(dark, Line({{0, 0}, {0.3, 1}, {3.5, 0}}, 3.5));
    Mix(mix, dark, 0, 0.3, 0);
    return Finish(mix, {.size = 0.9, .damp = 0.8, .wet = 0.4, .tail = 1.2});
}

}  // namespace

// main renders and credits these in this order. On a full build each name must match an effect
// button's clip file name, or main stops. Every entry is Synthesis, so none takes main's spoken
// path, and Length picks the MaxSeconds limit each clip is checked against.
std::vector<Recipe> MusicRecipes() {
    return {
        {"大气开场.mp3", GrandOpening, Length::Opening, Source::Synthesis, StandIn::No,
         "a grand orchestral fanfare: brass, strings, timpani rolls and cymbals"},
        {"婚礼开场.mp3", WeddingOpening, Length::Opening, Source::Synthesis, StandIn::No,
         "a warm wedding opening: church bells, strings and harp in three"},
        {"婚礼开场(女声).mp3", WeddingVocal, Length::Opening, Source::Synthesis, StandIn::No,
         "a wedding song: a woman's wordless voice over electric piano"},
        {"女嘉宾出场.mp3", LadyEntrance, Length::Opening, Source::Synthesis, StandIn::No,
         "a light, sparkling entrance: glockenspiel, celesta and harp"},
        {"男嘉宾出场.mp3", GentlemanEntrance, Length::Opening, Source::Synthesis, StandIn::No,
         "a confident funk-rock entrance: drums, bass, guitars and brass"},
        {"客串背景.mp3", CameoBackground, Length::Opening, Source::Synthesis, StandIn::No,
         "easy background music: electric piano, vibraphone and a soft kit"},
        {"刘华强出场.mp3", ToughGuyEntrance, Length::Opening, Source::Synthesis, StandIn::Yes,
         "a tense gangster-film entrance: low strings, muted brass and deep hits"},
        {"牵手成功.mp3", MatchMade, Length::Opening, Source::Synthesis, StandIn::No,
         "a bright \"it's a match!\" sting: bells and a brass ta-da"},
        {"牵手失败.mp3", NoMatch, Length::Effect, Source::Synthesis, StandIn::No,
         "a sad muted trombone: wah, wah, wah, waaah"},
        {"灭灯声音.mp3", LightOff, Length::Effect, Source::Synthesis, StandIn::Yes,
         "a heavy switch clunk and a falling power-down"},
        {"非诚勿扰亮灯.mp3", LightOn, Length::Effect, Source::Synthesis, StandIn::Yes,
         "a bright shimmering ding with a rising sparkle"},
        {"新闻联播.mp3", EveningNews, Length::Opening, Source::Synthesis, StandIn::Yes,
         "a solemn, majestic news fanfare: brass chorale over strings"},
        {"今日说法.mp3", LawProgramme, Length::Opening, Source::Synthesis, StandIn::Yes,
         "a serious, suspenseful theme: piano, strings and a ticking clock"},
        {"Crazy Frog - 特效音效.mp3", FrogRiff, Length::Opening, Source::Synthesis, StandIn::Yes,
         "a bouncy electronic riff with a buzzing \"brrrm\" and a \"ring-ding\" voice"},
        {"恐怖笛声.mp3", HorrorFlute, Length::Opening, Source::Synthesis, StandIn::No,
         "a lone breathy flute, slow and eerie, in a dark hall"},
        {"恐怖音效.mp3", HorrorSting, Length::Effect, Source::Synthesis, StandIn::No,
         "a horror sting: screeching strings, a deep boom and a dark tail"},
    };
}

}  // namespace soundgen
