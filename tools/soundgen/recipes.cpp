/*
 * Maps each clip length to its cap in seconds, derives a clip's random stream from a hash of its
 * name, renders a recipe through whichever of its two maker kinds it holds, and joins the six
 * per-kind row lists into one.
 */
#include "recipes.h"

namespace soundgen {

double MaxSeconds(Length length) {
    switch (length) {
        case Length::Effect:
            return 5.5;
        case Length::Long:
            return 10.5;
        case Length::Opening:
            // Opening leaves the switch and takes the 30.5 s cap below.
            break;
    }
    return 30.5;
}

Rng StreamOf(std::string_view clip) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (unsigned char c : clip) h = (h ^ c) * 0x100000001b3ULL;
    return Rng(h);
}

Stereo Render(const Recipe& recipe, Context& ctx) {
    // A spoken maker gives voice and bed apart, and Mix combines them before the voice is returned
    // as the clip.
    if (const auto* spoken = std::get_if<Spoken (*)(Context&)>(&recipe.make)) {
        Spoken parts = (*spoken)(ctx);
        Mix(parts.voice, parts.bed, 0);
        return parts.voice;
    }
    // The variant has only two alternatives, so a recipe that is not spoken holds the stereo
    // maker.
    return std::get<Stereo (*)(Context&)>(recipe.make)(ctx);
}

std::vector<Recipe> AllRecipes() {
    std::vector<Recipe> all;
    // The rows come out in this order: crowd rows first, speech rows last.
    for (auto part :
         {CrowdRecipes, ThingRecipes, LaughRecipes, VoiceRecipes, MusicRecipes, SpeechRecipes}) {
        std::vector<Recipe> rows = part();
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

}  // namespace soundgen
