#include "pair_files.h"

#include <sys/stat.h>

#include "byte_io.h"
#include "disc_image.h"
#include "failure.h"
#include "file_kind.h"
#include "image_files.h"
#include "platform.h"
#include "savestate.h"

namespace hueloft {

namespace {

bool NonEmptyFileAt(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// An empty picture over a file with content means nothing was loaded:
// writing it would wipe the user's picture.
void RefuseToWipe(const Image& picture, const std::string& path) {
    if (!picture.hasPixels() && NonEmptyFileAt(path))
        throw Failure(path + ": the picture in memory is empty and would replace the file; nothing saved");
}

// The savestate a save to `path` writes, if any: the one the pair came from,
// or else the one standing at `path`; none when the name asks for a frame
// buffer file or a pair.
std::shared_ptr<Savestate> StateToWrite(const Workspace& images, const std::string& path) {
    if (IsFrameBufferName(path) || IsPictureFileName(path)) return nullptr;
    if (images.origin) return images.origin;
    return IsSavestateFile(path) ? ReadSavestate(path) : nullptr;
}

}  // namespace

std::optional<std::string> DiscImageRefusal(const std::string& path) {
    if (!DiscImage::LooksLikeDisc(path)) return std::nullopt;
    return path + " is a disc image, not a frame buffer: list its files with disc-ls, its TIMs with tim-scan, or "
                  "find where the region's words lie on it with find (Find on disc, Ctrl+F, in the window)";
}

void LoadPicturePair(Workspace& images, const PairLocation& where) {
    if (const std::optional<std::string> refusal = DiscImageRefusal(where.bmp)) throw Failure(*refusal);
    // A state is told by its content: a dump named .bin may be one too.
    if (IsSavestateFile(where.bmp)) {
        std::shared_ptr<Savestate> state = ReadSavestate(where.bmp);
        DecodeSavestate(*state, images.mainPicture, images.statePicture);
        images.origin = std::move(state);
        return;
    }
    if (IsFrameBufferName(where.bmp)) {
        LoadFrameBuffer(images.mainPicture, images.statePicture, where.bmp, where.fbWidth);
        images.origin.reset();
        return;
    }
    // Packed data that is no state this program reads is no BMP either;
    // saying what it is points at the real mistake.
    if (const std::string packing = PackingOfFile(where.bmp); !packing.empty())
        throw Failure(where.bmp + ": " + packing + " data, but no known savestate");
    LoadImageFile(images.mainPicture, where.bmp);
    images.origin.reset();
    LoadImageFile(images.statePicture, where.dib);
}

std::vector<std::string> SaveTargets(const Workspace& images, const PairLocation& where) {
    // As SavePicturePair decides, without reading a state it would copy.
    if (IsFrameBufferName(where.bmp)) return {where.bmp};
    if (!IsPictureFileName(where.bmp) && (images.origin || IsSavestateFile(where.bmp))) return {where.bmp};
    return {where.bmp, where.dib};
}

bool IsOtherExistingFile(const std::string& path, const PairLocation& loaded) {
    if (path.empty() || !KindAt(path)) return false;
    const OsFile target = OsFile::OpenToRead(path);
    for (const std::string& file : {loaded.bmp, loaded.dib}) {
        if (file.empty()) continue;
        if (file == path) return false;
        const OsFile other = OsFile::OpenToRead(file);
        if (target.valid() && other.valid() && target.sameFileAs(other)) return false;
    }
    return true;
}

void SavePicturePair(Workspace& images, const PairLocation& where) {
    // A game's disc image under a frame buffer or picture name would be lost whole.
    for (const std::string& target : SaveTargets(images, where))
        if (NonEmptyFileAt(target) && DiscImageRefusal(target))
            throw Failure(target + " is a disc image: a save would replace it; nothing saved");
    if (const std::shared_ptr<Savestate> state = StateToWrite(images, where.bmp)) {
        RefuseToWipe(images.mainPicture, where.bmp);
        images.mainPicture.setFormat(Format::Working);
        images.statePicture.setFormat(Format::Working);
        WriteSavestate(*state, images.mainPicture, images.statePicture, where.bmp);
        return;
    }
    const bool frameBuffer = IsFrameBufferName(where.bmp);
    RefuseToWipe(images.mainPicture, where.bmp);
    if (!frameBuffer) RefuseToWipe(images.statePicture, where.dib);
    images.mainPicture.setFormat(Format::Working);
    images.statePicture.setFormat(Format::Working);
    if (frameBuffer) {
        SaveFrameBuffer(images.mainPicture, images.statePicture, where.bmp);
        return;
    }
    // Both new files are complete before either replaces its target.
    // Each in the form its name asks for (a ".png" name: PNG).
    ReplacementFile mainFile(where.bmp);
    EncodeImageFile(images.mainPicture, where.bmp, mainFile);
    mainFile.finish();
    ReplacementFile stateFile(where.dib);
    EncodeImageFile(images.statePicture, where.dib, stateFile);
    stateFile.finish();
    mainFile.commit();
    stateFile.commit();
}

}  // namespace hueloft
