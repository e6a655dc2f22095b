#include "recipes.h"

namespace soundgen {

namespace {

Stereo Gong(Context& ctx) {
    std::vector<Mode> modes;
    const double f = 110;
    for (double ratio : {1.0, 1.52, 2.11, 2.73, 3.32, 4.15, 5.02, 6.1})
        modes.push_back({f * ratio, 5.0 / ratio + 0.6, 1.0 / ratio});
    Mono x = Modal(modes, 4.4, ctx.rng, 0.8);
    FadeOut(x, 0.4);
    return Room(x, 0.7, 0.4, 0.25, 0.5);
}

}  // namespace

std::vector<Recipe> CrowdRecipes() { return {}; }

std::vector<Recipe> ThingRecipes() {
    return {
        {"敲锣声音.mp3", Gong, Length::Effect, Source::Synthesis, false, "a gong struck once"},
    };
}

}  // namespace soundgen
