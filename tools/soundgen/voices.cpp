#include "recipes.h"

namespace soundgen {

std::vector<Recipe> VoiceRecipes() { return {}; }

}  // namespace soundgen
