#pragma once

#include <string>
#include <vector>

#include "palette_keep.h"
#include "region_parameters.h"
#include "workspace.h"

namespace hueloft {

// With "Use Palette": rewrites the file `path` just saved from the scratch
// image (the grey index image) as an indexed image whose colour table is the
// palette line of `entries` colours (256 or 16) and whose pixels are the red
// channels of the scratch image: an 8-bit indexed BMP (the rest of its table
// zero), or for a ".png" name a palette PNG of exactly those colours. The
// scratch image is left as it was. An image without pixels is left alone.
// With `alpha`, the entries whose word in the pair is 0x0000 are marked
// transparent (a PNG keeps the marks; a BMP has none).
void PatchExtractedFile(Workspace& images, const RegionParameters& region, int entries,
                        const std::string& path, bool alpha = false);

// With "Use Palette", a put that writes the file's palette: the file brought
// to the 8-bit indexed form (any other form gets the halftone palette and the
// nearest indices), one column wider when its width is odd, its first
// `entries` table colours for the palette line and the index image (each
// pixel the grey of its index). A file that was not 8-bit indexed takes its
// fully transparent pixels to the first entry whose word, once the colours
// are in the line, is 0x0000; an indexed file keeps its indices. Throws
// Failure naming `name` when no entry can take a transparent pixel.
struct IndexedImport {
    std::vector<Colour> lineColours;
    Image indexImage;
};
IndexedImport PrepareIndexedImport(Image file, const PaletteLine& line, const std::string& name);

}  // namespace hueloft
