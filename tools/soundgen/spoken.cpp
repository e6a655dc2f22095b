// Spoken lines: espeak-ng's Mandarin (its tones spoken) and English, set in a room, some with
// a sting under them.
#include "recipes.h"

namespace soundgen {

namespace {

// The line and its bed in one room: heard apart, they add up to the room of their sum.
Spoken InRoom(const Mono& voice, const Mono& bed, const Space& space) {
    return {Room(voice, space), bed.empty() ? Stereo{} : Room(bed, space)};
}

// A line as a recipe writes it.
struct Said {
    std::string text;
    SpeechStyle style;
    double at = 0.05;  // seconds before the first word
    Mono bed = {};     // what sounds under it, from the start: nothing, a beep, a dial tone
    Space room;
};

Spoken Speak(Context& ctx, const Said& line) {
    Mono voice;
    Mix(voice, ctx.speech.Say(line.text, line.style), line.at);
    return InRoom(voice, line.bed, line.room);
}

// A small room with a phone's signal before the line.
constexpr Space kOnThePhone{.size = 0.3, .damp = 0.5, .wet = 0.08, .tail = 0.3};

Spoken BeKind(Context& ctx) {
    return Speak(ctx, {.text = "做人要厚道点",
                       .style = {.variant = "m3", .wordsPerMinute = 110, .pitch = 45, .range = 60},
                       .room = {.size = 0.5, .damp = 0.5, .wet = 0.08, .tail = 0.6}});
}

Spoken Bodyguards(Context& ctx) {
    const SpeechStyle boss{.variant = "m1", .wordsPerMinute = 120, .pitch = 40, .range = 70};
    Mono x = ctx.speech.Say("保镖", boss);
    Mix(x, ctx.speech.Say("出来！", boss), Seconds(x.size()) + 0.3);
    Echo(x, 0.18, 0.25, 2);
    return InRoom(x, {}, {.size = 0.6, .damp = 0.5, .wet = 0.2, .tail = 0.6});
}

Spoken Kneel(Context& ctx) {
    const Mono words = ctx.speech.Say(
        "跪下！", {.variant = "m1", .wordsPerMinute = 100, .pitch = 40, .range = 80});
    Mono thud = WhiteNoise(ctx.rng, 0.3);
    LowPass(thud, 200);
    Apply(thud, Decay(0.2, 0.3, 0.002));
    Mono bed;
    Mix(bed, thud, Seconds(words.size()) + 0.25, 0.7);
    return InRoom(words, bed, {.size = 0.7, .damp = 0.4, .wet = 0.25, .tail = 0.8});
}

Spoken WhoAreYou(Context& ctx) {
    // A low drone and a boom under a slow, hard question. The drone draws back while the words
    // are said and swells again after them: dark around the question, never over it.
    const Mono words = ctx.speech.Say(
        "你到底是谁？", {.variant = "m3", .wordsPerMinute = 95, .pitch = 40, .range = 70});
    const double at = 0.5, said = at + Seconds(words.size()), s = said + 1.6;
    Mono drone = Tone(Wave::Saw, 55, s);
    Mix(drone, Tone(Wave::Saw, 55 * 1.498, s), 0, 0.5);
    LowPass(drone, 300);
    Apply(drone, Line({{0, 0},
                       {at - 0.1, 0.25},
                       {at + 0.1, 0.05},
                       {said, 0.05},
                       {said + 0.4, 0.25},
                       {s - 0.8, 0.25},
                       {s, 0}},
                      s));
    Mono boom = Tone(Wave::Sine, Glide(80, 30, 1.4, 0.5));
    Apply(boom, Decay(1.2, 1.4, 0.003));
    Mix(drone, boom, 0, 0.6);
    Mono voice;
    Mix(voice, words, at);
    return InRoom(voice, drone, {.size = 0.8, .damp = 0.4, .wet = 0.25, .tail = 0.8});
}

Spoken PayYourBill(Context& ctx) {
    Mono beep = Tone(Wave::Sine, 1000, 0.25);
    Apply(beep, Adsr(0.01, 0.02, 0.9, 0.03, 0.25));
    Gain(beep, 0.3);
    return Speak(ctx, {.text = "该缴话费了",
                       .style = {.variant = "f2", .wordsPerMinute = 145, .pitch = 65, .range = 50},
                       .at = 0.45,
                       .bed = beep,
                       .room = kOnThePhone});
}

Spoken Copyright(Context& ctx) {
    return Speak(ctx, {.text = "版权所有，翻录必究",
                       .style = {.variant = "m2", .wordsPerMinute = 125, .pitch = 45, .range = 65},
                       .room = {.size = 0.5, .damp = 0.5, .wet = 0.12, .tail = 0.6}});
}

Spoken CountInEnglish(Context& ctx) {
    return Speak(
        ctx,
        {.text = "one, two, three, four, five, six, seven, eight, nine, ten",
         .style = {.voice = "en", .variant = "m3", .wordsPerMinute = 120, .pitch = 50, .range = 40},
         .room = {.size = 0.5, .damp = 0.5, .wet = 0.06, .tail = 0.6}});
}

Spoken Hotline(Context& ctx) {
    Mono dial;
    for (double t : {0.0, 0.5}) {
        Mono tone = Tone(Wave::Sine, 440, 0.3);
        Mix(tone, Tone(Wave::Sine, 480, 0.3), 0);
        Apply(tone, Adsr(0.01, 0.02, 0.9, 0.03, 0.3));
        Mix(dial, tone, t, 0.2);
    }
    return Speak(ctx, {.text = "您好，这里是精神病热线",
                       .style = {.variant = "f5", .wordsPerMinute = 150, .pitch = 60, .range = 55},
                       .at = 1.1,
                       .bed = dial,
                       .room = kOnThePhone});
}

}  // namespace

std::vector<Recipe> SpeechRecipes() {
    return {
        {"做人要厚道点.mp3", BeKind, Length::Effect, Source::Speech, StandIn::No,
         "a man: \"做人要厚道点\""},
        {"保镖出来.mp3", Bodyguards, Length::Effect, Source::Speech, StandIn::No,
         "a boss calls: \"保镖，出来！\""},
        {"跪下.mp3", Kneel, Length::Effect, Source::Speech, StandIn::No,
         "a stern \"跪下！\" and a thud"},
        {"你到底是谁.mp3", WhoAreYou, Length::Effect, Source::Speech, StandIn::No,
         "\"你到底是谁？\" over a dark drone"},
        {"该缴话费了.mp3", PayYourBill, Length::Effect, Source::Speech, StandIn::No,
         "a beep, then a woman: \"该缴话费了\""},
        {"版权.mp3", Copyright, Length::Effect, Source::Speech, StandIn::No,
         "\"版权所有，翻录必究\" (a copyright notice)"},
        {"英文正数.mp3", CountInEnglish, Length::Long, Source::Speech, StandIn::No,
         "counting from one to ten in English"},
        {"精神病热线.mp3", Hotline, Length::Effect, Source::Speech, StandIn::No,
         "a dial tone, then \"您好，这里是精神病热线\""},
    };
}

}  // namespace soundgen
