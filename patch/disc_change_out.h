#pragma once

// Where a change of a disc goes: into the image itself, journalled
// (sector_patch.h), or into a PPF 3.0 patch with the image only read. Every
// command that writes into a disc, in the batch mode or the window, ends
// here, so a patch always holds the bytes the in-place write would write.

#include <string>
#include <vector>

#include "disc_image.h"
#include "sector_patch.h"

namespace hueloft {

struct DiscChangeOut {
    std::string ppf;          // the patch to write; empty: into the image
    std::string description;  // the patch's, at most kPpfDescriptionSize bytes
    bool undo = true;         // the records carry the old bytes too
};

// Writes the change; returns how a command's line ends: "(2 sectors
// written)" or "into OUT.ppf (3 records, 600 bytes); the image is
// unchanged". Throws Failure (one line) with nothing written: a CHD in
// place gives its refusal. An existing patch is replaced: asking first is
// the caller's.
std::string WriteDiscChange(DiscImage& disc, const std::vector<DiscWrite>& writes, const DiscChangeOut& out);

}  // namespace hueloft
