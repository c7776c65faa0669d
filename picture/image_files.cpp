#include "image_files.h"

#include "bmp_codec.h"
#include "byte_io.h"
#include "failure.h"

namespace hueloft {

void ReadImageFile(Image& image, const std::string& path, const std::function<void()>& beforePixels) {
    std::unique_ptr<ByteSource> file = OpenInput(path);  // closed on every path out of here
    try {
        DecodeBmp(*file, image, {}, beforePixels);
    } catch (const BmpError& e) {
        throw Failure(DisplayName(path, false) + ": " + e.what());
    }
}

void ReadImageFileReplacing(Image& image, const std::string& path) {
    ReadImageFile(image, path, [&] { image = Image(); });
}

void LoadImageFile(Image& image, const std::string& path) {
    Image loaded;
    ReadImageFile(loaded, path);
    loaded.setFormat(Format::Working);
    image = std::move(loaded);
}

void WriteImageFile(const Image& image, const std::string& path) {
    std::unique_ptr<OutputFile> file = CreateOutput(path);
    EncodeBmp(image, *file);
    file->commit();
}

void SavePicture(Image& picture, const std::string& path) {
    picture.setFormat(Format::Working);
    WriteImageFile(picture, path);
}

bool OpenScratchImage(Image& scratch, FileDialog& openFile) {
    if (!openFile.execute()) return false;
    ReadImageFileReplacing(scratch, openFile.fileName());
    scratch.setFormat(Format::Working);
    return true;
}

bool SaveScratchImage(const Image& scratch, FileDialog& saveFile) {
    if (!saveFile.execute()) return false;
    WriteImageFile(scratch, saveFile.fileName());
    return true;
}

}  // namespace hueloft
