/*
 * Routes image reads and writes to the PNG or BMP codec by file name, refusing palette and TIM
 * names before any file is touched. A read opens the file and decodes into the caller's image, and
 * codec errors come back as a Failure that starts with the display name. A write creates an output
 * and commits it only after encoding ends. The load, save and scratch wrappers add a switch to the
 * working format and, for the scratch image, empty the old image before the new pixels are
 * decoded.
 */
#include "image_files.h"

#include "bmp_codec.h"
#include "byte_io.h"
#include "failure.h"
#include "file_kind.h"
#include "png_codec.h"

namespace hueloft {

namespace {

// The image form a name asks for; a palette or TIM file name is refused
// before the file is opened or created.
FileKind ImageKindOf(const std::string& path, bool forWriting) {
    const FileKind kind = FileKindOf(path);
    if (IsPaletteFile(kind))
        throw Failure(DisplayName(path, forWriting) +
                      ": is a palette file name; palette files go with the palette commands only");
    if (kind == FileKind::Tim)
        throw Failure(DisplayName(path, forWriting) +
                      ": is a TIM file name; TIM files go with the image commands and the tim- commands only");
    return kind;
}

}  // namespace

void ReadImageFile(Image& image, const std::string& path, const std::function<void()>& beforePixels,
                   const KeptPart& keep) {
    const FileKind kind = ImageKindOf(path, false);
    std::unique_ptr<ByteSource> file = OpenInput(path);  // closed on every path out of here
    try {
        if (kind == FileKind::Png)
            DecodePng(*file, image, {}, beforePixels, keep);
        else
            DecodeBmp(*file, image, {}, beforePixels, keep);
    } catch (const BmpError& e) {
        // Codec errors carry no file name, so the name is put in front here; any other exception
        // passes through unchanged.
        throw Failure(DisplayName(path, false) + ": " + e.what());
    } catch (const PngError& e) {
        throw Failure(DisplayName(path, false) + ": " + e.what());
    }
}

void EncodeImageFile(const Image& image, const std::string& path, ByteSink& sink) {
    if (ImageKindOf(path, true) == FileKind::Png)
        EncodePng(image, sink);
    else
        EncodeBmp(image, sink);
}

void ReadImageFileReplacing(Image& image, const std::string& path, const KeptPart& keep) {
    // The lambda runs inside the decoder after its format checks, so a file refused before then
    // leaves the old image in place.
    ReadImageFile(image, path, [&] { image = Image(); }, keep);
}

void LoadImageFile(Image& image, const std::string& path) {
    // Decoding into a local image means a failure leaves `image` as it was; only a complete,
    // converted result is moved in.
    Image loaded;
    ReadImageFile(loaded, path);
    loaded.setFormat(Format::Working);
    image = std::move(loaded);
}

void WriteImageFile(const Image& image, const std::string& path) {
    ImageKindOf(path, true);  // before the file is created
    std::unique_ptr<OutputFile> file = CreateOutput(path);
    EncodeImageFile(image, path, *file);
    // An exception from EncodeImageFile skips this commit, so an unfinished encode never replaces
    // the file.
    file->commit();
}

void SavePicture(Image& picture, const std::string& path) {
    picture.setFormat(Format::Working);
    WriteImageFile(picture, path);
}

void LoadScratchImage(Image& scratch, const std::string& path, const KeptPart& keep) {
    ReadImageFileReplacing(scratch, path, keep);
    scratch.setFormat(Format::Working);
}

bool OpenScratchImage(Image& scratch, FileDialog& openFile) {
    if (!openFile.execute()) return false;
    LoadScratchImage(scratch, openFile.fileName());
    return true;
}

bool SaveScratchImage(const Image& scratch, FileDialog& saveFile) {
    if (!saveFile.execute()) return false;
    WriteImageFile(scratch, saveFile.fileName());
    return true;
}

}  // namespace hueloft
