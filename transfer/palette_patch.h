#pragma once

#include <string>

#include "region_parameters.h"
#include "workspace.h"

namespace hueloft {

// With "Use Palette": rewrites the file `path` just saved from the scratch
// image (the grey index image) as an indexed image whose colour table is the
// palette line of `entries` colours (256 or 16) and whose pixels are the red
// channels of the scratch image: an 8-bit indexed BMP (the rest of its table
// zero), or for a ".png" name a palette PNG of exactly those colours. The
// scratch image is left as it was. An image without pixels is left alone.
void PatchExtractedFile(Workspace& images, const RegionParameters& region, int entries,
                        const std::string& path);

// With "Use Palette": reads `path` as an indexed bitmap, writes its first
// `entries` table colours to the palette line of the main picture and turns the
// scratch image into the index image (each pixel the grey of its index), one
// column wider when the file's width is odd. `path` is only read, as far as
// its `keep` part.
void PrepareIndexedImport(Workspace& images, const RegionParameters& region, int entries,
                          const std::string& path, const KeptPart& keep = {});

}  // namespace hueloft
