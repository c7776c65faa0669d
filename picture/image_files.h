#pragma once

#include <functional>
#include <string>

#include "byte_io.h"
#include "image.h"

namespace hueloft {

// One file dialog: it lets the user choose a file or cancel, and keeps the
// chosen name as its current file name (the next execute() opens on it). The
// window answers it with a real dialog, tests and the batch mode with a path.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // True when a file was chosen; fileName() is then its full path.
    virtual bool execute() = 0;
    virtual std::string fileName() const = 0;
    virtual void setFileName(const std::string& name) = 0;
};

// Image files go by name: ".png" (any case) is a PNG, every other name ("-"
// included) a BMP. Palette file names (".pal", ".gpl", ".act") and TIM names
// (".tim") are refused by every operation here, before anything is opened or
// created.

// Reads the file into the image, keeping the file's format (an indexed PNG:
// its palette and indices, anything else in PNG: the working format). Throws
// Failure naming the path and the reason; the image is unchanged then.
// `beforePixels`, when given, runs once the file has passed every format
// check, before the new pixels take memory (a caller can free what they
// replace). Only the `keep` part of the image is read (see DecodePng).
void ReadImageFile(Image& image, const std::string& path, const std::function<void()>& beforePixels = {},
                   const KeptPart& keep = {});
// ReadImageFile, then the working format.
void LoadImageFile(Image& image, const std::string& path);

// For images that only hold a copy of a file (the scratch image): once the
// file has passed every format check, the old pixels are dropped before the
// new ones are decoded, so the two never take memory at the same time. A read
// error after that point (a PNG whose image data is damaged or cut off)
// leaves the image empty.
void ReadImageFileReplacing(Image& image, const std::string& path, const KeptPart& keep = {});
// Writes the image in its current format, replacing the file only once the
// new content is complete (a failure leaves the old file as it was). A PNG
// takes the smallest exact form (see EncodePng).
void WriteImageFile(const Image& image, const std::string& path);
// The bytes WriteImageFile would write for that name, into any output.
void EncodeImageFile(const Image& image, const std::string& path, ByteSink& sink);
// Sets the picture to the working format, then writes it.
void SavePicture(Image& picture, const std::string& path);

// ReadImageFileReplacing, then the working format.
void LoadScratchImage(Image& scratch, const std::string& path, const KeptPart& keep = {});
// Open dialog, then LoadScratchImage. False when cancelled.
bool OpenScratchImage(Image& scratch, FileDialog& openFile);
// Save dialog, then WriteImageFile of the scratch image. False when cancelled.
bool SaveScratchImage(const Image& scratch, FileDialog& saveFile);

}  // namespace hueloft
