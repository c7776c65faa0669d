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

}  // namespace

void LoadPicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath) {
    LoadImageFile(images.mainPicture, bmpPath);
    LoadImageFile(images.statePicture, dibPath);
}

void SavePicturePair(Workspace& images, const std::string& bmpPath, const std::string& dibPath) {
    // An empty picture over a file with content means nothing was loaded:
    // writing it would wipe the user's picture.
    const std::pair<const Image*, const std::string*> targets[] = {{&images.mainPicture, &bmpPath},
                                                                   {&images.statePicture, &dibPath}};
    for (const auto& [picture, path] : targets)
        if (!picture->hasPixels() && NonEmptyFileAt(*path))
            throw Failure(*path + ": the picture in memory is empty and would replace the file; nothing saved");

    images.mainPicture.setFormat(Format::Working);
    images.statePicture.setFormat(Format::Working);
    // Both new files are complete before either replaces its target.
    // Each in the form its name asks for (a ".png" name: PNG).
    ReplacementFile mainFile(bmpPath);
    EncodeImageFile(images.mainPicture, bmpPath, mainFile);
    mainFile.finish();
    ReplacementFile stateFile(dibPath);
    EncodeImageFile(images.statePicture, dibPath, stateFile);
    stateFile.finish();
    mainFile.commit();
    stateFile.commit();
}

}  // namespace hueloft
