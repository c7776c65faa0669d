#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame_buffer.h"
#include "workspace.h"

namespace hueloft {

// Where the picture pair lives. A `bmp` whose content is an emulator's
// savestate is that state (its frame buffer of 1024 x 512 words); one whose
// name asks for a frame buffer file (FrameBufferFormOf) is that one file, read
// `fbWidth` words a row. Neither uses `dib`. Any other `bmp` is the main
// picture of a BMP pair whose state picture is at `dib`.
struct PairLocation {
    std::string bmp;
    std::string dib;
    int fbWidth = kDefaultFrameBufferWidth;
};

// The state picture's path derived from the main picture's: ".dib" appended
// to the whole name.
inline std::string StatePathFor(const std::string& bmpPath) { return bmpPath + ".dib"; }

// A pair at `bmp` with its state picture where the state path rule puts it.
inline PairLocation PairAt(const std::string& bmp, int fbWidth = kDefaultFrameBufferWidth) {
    return {bmp, StatePathFor(bmp), fbWidth};
}

// Why `path` is not opened as a pair, when it is a disc image (a .cue,
// .iso or .chd name, or a disc by its content: DiscImage::LooksLikeDisc): a
// .bin of a game would otherwise read as a frame buffer file. One sentence
// naming the path and the commands that read discs; nothing for any other path.
std::optional<std::string> DiscImageRefusal(const std::string& path);

// "OK". A disc image is refused (DiscImageRefusal). A savestate or a frame buffer file fills both pictures at once, or,
// failing, leaves both as they were; a savestate is then kept in
// `images.origin` for the save. A BMP pair loads the main picture from `bmp`,
// then the state picture from `dib`, each in the working format; a failure of
// the first leaves the state picture alone.
void LoadPicturePair(Workspace& images, const PairLocation& where);

// "Save !" and "Save as": writes the pair in the form the `bmp` name asks
// for: a frame buffer file (.pvv, .bin, .raw) or two pictures (.bmp, .dib,
// .png; two 32-bit BMP files but for PNG names). Any other name is a
// savestate when there is one to write: a copy of the state the pair came
// from with the pictures in its frame buffer, or else the state standing at
// `bmp`, rewritten so; without either it is a BMP pair. Refuses (throws
// Failure, writes nothing) when a picture has no pixels while a non-empty
// file stands at its path, so an unloaded pair never wipes the user's files;
// a frame buffer file also needs two pictures of one size with pixels, a
// savestate two of 1024 x 512; a disc image at `bmp` is never replaced. Every new file is complete before any
// replaces its target.
void SavePicturePair(Workspace& images, const PairLocation& where);

// The files SavePicturePair(images, where) writes, in its order: the one
// savestate or frame buffer file, or the main and the state picture.
std::vector<std::string> SaveTargets(const Workspace& images, const PairLocation& where);

// Whether a file stands at `path` that is none of the files of `loaded`
// (told by the file itself, not by how its path is written).
bool IsOtherExistingFile(const std::string& path, const PairLocation& loaded);

// The same for a BMP pair or frame buffer file at bmpPath (width 1024 words).
inline void LoadPicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath) {
    LoadPicturePair(images, PairLocation{bmpPath, dibPath});
}
inline void SavePicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath) {
    SavePicturePair(images, PairLocation{bmpPath, dibPath});
}

}  // namespace hueloft
