#include "recipes.h"

namespace soundgen {

std::vector<Recipe> LaughRecipes() { return {}; }

}  // namespace soundgen
