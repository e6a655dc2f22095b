// The board's default clips as data: one row per clip, naming the clip file, how it is made,
// how long it may last and where its material comes from.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "dsp.h"
#include "speech.h"

namespace soundgen {

// What a recipe may draw on: its own random stream (seeded by the clip's name) and speech.
struct Context {
    Rng rng;
    const Speaker& speech;
};
Rng StreamOf(std::string_view clip);  // a clip's own stream, the same on every run

// How long a clip may last: an effect about 5 s, a thing that lasts (a drum roll, rain, a
// siren) about 10 s, an opening or background music about 30 s.
enum class Length { Effect, Long, Opening };
double MaxSeconds(Length length);

enum class Source {
    Synthesis,  // our own code alone
    Speech,     // espeak-ng's voices (with synthesis around them)
};

// A stand-in is an original piece of the same kind and mood, written here, in place of a named
// programme's theme or a named person's sound that no free material gives.
enum class StandIn { No, Yes };

// A spoken line and what plays under it (a drone, a tone, a thud), each in its room, before they
// are mixed: the clip is their sum. Kept apart so that the voice's level over its bed can be
// measured (clip_set_tests) and heard (--only writes both).
struct Spoken {
    Stereo voice;
    Stereo bed;  // empty where the line is said alone
};

struct Recipe {
    std::string_view clip;  // the clip file name the board looks for
    std::variant<Stereo (*)(Context&), Spoken (*)(Context&)> make;
    Length length;
    Source source;
    StandIn standIn;
    std::string_view what;  // what a listener hears, in a few words
};

// The clip as it is mastered: what the recipe makes, its voice and bed mixed where it speaks.
Stereo Render(const Recipe& recipe, Context& ctx);

// The rows, by the kind of sound (each file keeps the recipes of one kind).
std::vector<Recipe> CrowdRecipes();   // applause, cheers, crowd laughter (things.cpp)
std::vector<Recipe> ThingRecipes();   // weapons, bells, weather, machines, hits (things.cpp)
std::vector<Recipe> LaughRecipes();   // laughter, screams, children (laughs.cpp)
std::vector<Recipe> VoiceRecipes();   // one person's or animal's other sounds (voices.cpp)
std::vector<Recipe> MusicRecipes();   // openings, stings, themes (music.cpp)
std::vector<Recipe> SpeechRecipes();  // spoken lines (spoken.cpp)

std::vector<Recipe> AllRecipes();

}  // namespace soundgen
