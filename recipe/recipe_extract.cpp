#include <filesystem>

#include "find_places.h"
#include "iso9660.h"
#include "recipe.h"
#include "region_command.h"
#include "tim_files.h"
#include "tim_placement.h"
#include "tim_replace.h"

// extract: each region's get, its file written.

namespace hueloft {

bool NeedsShapeFromDisc(const RecipeRegion& region) {
    return region.timPut && !region.source.empty() &&
           std::filesystem::symlink_status(std::filesystem::u8path(region.file)).type() ==
               std::filesystem::file_type::not_found;
}

void ExtractRegions(Workspace& images, const std::vector<const RecipeRegion*>& regions,
                    const std::function<void(const RecipeRegion&)>& done, DiscImage* disc) {
    std::optional<std::vector<DiscFileEntry>> discFiles;
    for (const RecipeRegion* region : regions) {
        // A region's file may name folders of its own ("text/font.bmp").
        const std::filesystem::path folder = std::filesystem::u8path(region->file).parent_path();
        std::error_code error;
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error)
            throw Failure("region \"" + region->name + "\": " + folder.u8string() + ": cannot make the folder (" +
                          error.message() + ")");
        if (disc && NeedsShapeFromDisc(*region)) {
            // The first extract, before the TIM's file exists: its source on
            // the disc gives the shape and the places.
            try {
                if (!discFiles) discFiles = ListDiscFiles(*disc);
                WriteTimOfPair(images, ReadTimOnDisc(*disc, FindDiscPlace(*disc, *discFiles, region->source)),
                               region->file);
            } catch (const std::exception& e) {
                throw Failure("region \"" + region->name + "\": " + e.what());
            }
        } else {
            RunRegionCommand(images, *region, false);
        }
        done(*region);
    }
}

}  // namespace hueloft
