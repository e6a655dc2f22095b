#include "recipes.h"

namespace soundgen {

std::vector<Recipe> SpeechRecipes() { return {}; }

}  // namespace soundgen
