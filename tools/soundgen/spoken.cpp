// Spoken lines: espeak-ng's Mandarin (its tones spoken) and English, set in a room, some with
// a sting under them.
#include "recipes.h"

namespace soundgen {

namespace {

SpeechStyle Mandarin(std::string variant, int wpm, int pitch, int range = 60) {
    return {"cmn-latn-pinyin", std::move(variant), wpm, pitch, range};
}

Stereo Spoken(Context& ctx, const std::string& text, const SpeechStyle& style, double room) {
    Mono x = ctx.speech.Say(text, style);
    Mono lead(Samples(0.05));
    x.insert(x.begin(), lead.begin(), lead.end());
    return Room(x, 0.5, 0.5, room, 0.6);
}

Stereo BeKind(Context& ctx) { return Spoken(ctx, "做人要厚道点", Mandarin("m3", 110, 45), 0.08); }

Stereo Bodyguards(Context& ctx) {
    Mono x = ctx.speech.Say("保镖", Mandarin("m1", 120, 40, 70));
    Mix(x, ctx.speech.Say("出来！", Mandarin("m1", 120, 40, 70)), Seconds(x.size()) + 0.3);
    Echo(x, 0.18, 0.25, 2);
    return Room(x, 0.6, 0.5, 0.2, 0.6);
}

Stereo Kneel(Context& ctx) {
    Mono x = ctx.speech.Say("跪下！", Mandarin("m1", 100, 40, 80));
    Mono thud = WhiteNoise(ctx.rng, 0.3);
    LowPass(thud, 200);
    Apply(thud, Decay(0.2, 0.3, 0.002));
    Mix(x, thud, Seconds(x.size()) + 0.25, 0.7);
    return Room(x, 0.7, 0.4, 0.25, 0.8);
}

Stereo WhoAreYou(Context& ctx) {
    // A low drone and a boom under a slow, hard question.
    Mono words = ctx.speech.Say("你到底是谁？", Mandarin("m3", 95, 40, 70));
    const double s = Seconds(words.size()) + 1.6;
    Mono drone = Tone(Wave::Saw, 55, s);
    Mix(drone, Tone(Wave::Saw, 55 * 1.498, s), 0, 0.5);
    LowPass(drone, 300);
    Apply(drone, Line({{0, 0}, {0.5, 0.25}, {s - 0.8, 0.25}, {s, 0}}, s));
    Mono boom = Tone(Wave::Sine, Glide(80, 30, 1.4, 0.5));
    Apply(boom, Decay(1.2, 1.4, 0.003));
    Mix(drone, boom, 0.3, 0.8);
    Mix(drone, words, 0.5, 1.0);
    return Room(drone, 0.8, 0.4, 0.25, 0.8);
}

Stereo PayYourBill(Context& ctx) {
    Mono beep = Tone(Wave::Sine, 1000, 0.25);
    Apply(beep, Adsr(0.01, 0.02, 0.9, 0.03, 0.25));
    Gain(beep, 0.3);
    Mono x = beep;
    Mix(x, ctx.speech.Say("该缴话费了", Mandarin("f2", 145, 65, 50)), 0.45);
    return Room(x, 0.3, 0.5, 0.08, 0.3);
}

Stereo Copyright(Context& ctx) {
    return Spoken(ctx, "版权所有，翻录必究", Mandarin("m2", 125, 45, 65), 0.12);
}

Stereo CountInEnglish(Context& ctx) {
    return Spoken(ctx, "one, two, three, four, five, six, seven, eight, nine, ten",
                  {"en", "m3", 120, 50, 40}, 0.06);
}

Stereo Hotline(Context& ctx) {
    Mono x;
    for (double t : {0.0, 0.5}) {
        Mono tone = Tone(Wave::Sine, 440, 0.3);
        Mix(tone, Tone(Wave::Sine, 480, 0.3), 0);
        Apply(tone, Adsr(0.01, 0.02, 0.9, 0.03, 0.3));
        Mix(x, tone, t, 0.2);
    }
    Mix(x, ctx.speech.Say("您好，这里是精神病热线", Mandarin("f5", 150, 60, 55)), 1.1);
    return Room(x, 0.3, 0.5, 0.08, 0.3);
}

}  // namespace

std::vector<Recipe> SpeechRecipes() {
    return {
        {"做人要厚道点.mp3", BeKind, Length::Effect, Source::Speech, false,
         "a man: \"做人要厚道点\""},
        {"保镖出来.mp3", Bodyguards, Length::Effect, Source::Speech, false,
         "a boss calls: \"保镖，出来！\""},
        {"跪下.mp3", Kneel, Length::Effect, Source::Speech, false, "a stern \"跪下！\" and a thud"},
        {"你到底是谁.mp3", WhoAreYou, Length::Effect, Source::Speech, false,
         "\"你到底是谁？\" over a dark drone"},
        {"该缴话费了.mp3", PayYourBill, Length::Effect, Source::Speech, false,
         "a beep, then a woman: \"该缴话费了\""},
        {"版权.mp3", Copyright, Length::Effect, Source::Speech, false,
         "\"版权所有，翻录必究\" (a copyright notice)"},
        {"英文正数.mp3", CountInEnglish, Length::Long, Source::Speech, false,
         "counting from one to ten in English"},
        {"精神病热线.mp3", Hotline, Length::Effect, Source::Speech, false,
         "a dial tone, then \"您好，这里是精神病热线\""},
    };
}

}  // namespace soundgen
