#include "pair_files.h"

#include <sys/stat.h>

#include "byte_io.h"
#include "failure.h"
#include "image_files.h"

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

}  // namespace

void LoadPicturePair(Workspace& images, const PairLocation& where) {
    if (IsFrameBufferName(where.bmp)) {
        LoadFrameBuffer(images.mainPicture, images.statePicture, where.bmp, where.fbWidth);
        return;
    }
    LoadImageFile(images.mainPicture, where.bmp);
    LoadImageFile(images.statePicture, where.dib);
}

void SavePicturePair(Workspace& images, const PairLocation& where) {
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
