#include "recipes.h"

namespace soundgen {

double MaxSeconds(Length length) {
    switch (length) {
        case Length::Effect:
            return 5.5;
        case Length::Long:
            return 10.5;
        case Length::Opening:
            break;
    }
    return 30.5;
}

std::vector<Recipe> AllRecipes() {
    std::vector<Recipe> all;
    for (auto part :
         {CrowdRecipes, ThingRecipes, LaughRecipes, VoiceRecipes, MusicRecipes, SpeechRecipes}) {
        std::vector<Recipe> rows = part();
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

}  // namespace soundgen
