#include "recipes.h"

namespace soundgen {

std::vector<Recipe> MusicRecipes() { return {}; }

}  // namespace soundgen
