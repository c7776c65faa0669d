// libFuzzer target: every byte string goes through the recipe reader (TOML,
// then our checks of each key and region); what it accepts must hold what
// the commands rely on.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hueloft;
    Recipe recipe;
    try {
        recipe = ParseRecipe(std::string(reinterpret_cast<const char*>(data), size), "fuzz/vram.toml");
    } catch (const RecipeError&) {
        return 0;
    }
    if (recipe.bmp.empty()) __builtin_trap();
    std::set<std::string> names, files;
    for (const RecipeRegion& region : recipe.regions) {
        if (!region.get || !region.put || region.get->isPut || !region.put->isPut) __builtin_trap();
        if (region.name.empty() || !names.insert(region.name).second || !files.insert(region.file).second)
            __builtin_trap();
        if (region.file.rfind("fuzz/", 0) != 0) __builtin_trap();  // region files stay in the recipe's folder
    }
    if (SelectRegions(recipe, {}).size() != recipe.regions.size()) __builtin_trap();
    return 0;
}
