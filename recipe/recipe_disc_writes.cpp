/*
 * Builds the disc writes that insert uses to put each region's source back on the recipe's disc.
 * For each region with a source, DiscWritesOfRegions finds the place on the disc. If a TIM stands
 * there, it cuts a fresh TIM from the pair in that TIM's shape; otherwise it writes the region's
 * words row by row, as RegionWords reads them.
 */
#include "find_places.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "recipe.h"
#include "region_rows.h"
#include "tim_files.h"
#include "tim_replace.h"
#include "write_back.h"

// The disc writes of insert: each region's source on the recipe's disc, written anew.

namespace hueloft {

namespace {

// The region's words as find reads them for its get command.
FindTarget RegionWords(const Workspace& images, const RecipeRegion& region) {
    TextRegionFields fields;
    for (int f = 0; f < RegionFields::kFieldCount; ++f)
        fields.setText(static_cast<RegionFields::Field>(f), region.fields[f]);
    const RegionParameters p = ReadRegionParameters(fields);
    using T = TransferCommand;
    const TransferCommand command = region.get->command;
    // The get command sets the word layout: 8-bit gets read index-8, 4-bit gets index-4, img-get24
    // 24-bit colour, and every other command 16-bit colour.
    const TimMode mode = command == T::ImgGet8 || command == T::PalGet8   ? TimMode::Index8
                         : command == T::ImgGet4 || command == T::PalGet4 ? TimMode::Index4
                         : command == T::ImgGet24                         ? TimMode::Colour24
                                                                          : TimMode::Colour16;
    return region.get->palette ? PaletteTarget(images, p, mode) : RegionTarget(images, p, mode);
}

}  // namespace

std::vector<DiscWrite> DiscWritesOfRegions(DiscImage& disc, const Workspace& images,
                                           const std::vector<const RecipeRegion*>& regions,
                                           const std::function<void(const RecipeRegion&, const std::string&)>& placed) {
    std::vector<DiscWrite> writes;
    // The disc's file list is read once, on the first region that has a source, so a run without
    // sources never reads it.
    std::optional<std::vector<DiscFileEntry>> files;
    for (const RecipeRegion* region : regions) {
        if (region->source.empty()) continue;
        try {
            if (!files) files = ListDiscFiles(disc);
            const DiscPlace place = FindDiscPlace(disc, *files, region->source);
            const std::string at = place.file.path + "+" + OffsetText(place.offset);
            std::optional<Tim> tim;
            try {
                tim = ReadTimOnDisc(disc, place);
            } catch (const Failure&) {
                // A tim-put region's source must hold a TIM, so its read failure goes on up; other
                // regions fall back to writing rows.
                if (region->timPut) throw;
            }
            if (tim) {
                CutTim(images.mainPicture, images.statePicture, *tim);
                writes.push_back(TimReplacementOnDisc(disc, place, *tim, "the TIM cut from the pair"));
                if (placed) placed(*region, "its TIM at " + at);
            } else {
                for (DiscWrite& write : WordsWrites(disc, WordsPlace{place}, RegionWords(images, *region).rows))
                    writes.push_back(std::move(write));
                if (placed) placed(*region, "its rows at " + at);
            }
        } catch (const Failure& e) {
            // Adds the region's name; writes already gathered for earlier regions are dropped with
            // the throw.
            throw Failure("region \"" + region->name + "\": " + e.what());
        }
    }
    return writes;
}

}  // namespace hueloft
