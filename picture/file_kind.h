#pragma once

#include <string>

namespace hueloft {

// What a file name asks for, by its extension in any case: ".png" a PNG image,
// ".pal" a JASC palette, ".gpl" a GIMP palette, ".act" an Adobe colour table,
// ".tim" a TIM texture (the frame buffer's words themselves); every other
// name, "-" included, a BMP image.
enum class FileKind { Bmp, Png, JascPalette, GimpPalette, AdobePalette, Tim };

FileKind FileKindOf(const std::string& path);

inline bool IsPaletteFile(FileKind kind) {
    return kind == FileKind::JascPalette || kind == FileKind::GimpPalette || kind == FileKind::AdobePalette;
}
inline bool IsPaletteFileName(const std::string& path) { return IsPaletteFile(FileKindOf(path)); }
inline bool IsTimFileName(const std::string& path) { return FileKindOf(path) == FileKind::Tim; }

// Whether the name itself asks for a picture of a pair: it ends in ".bmp",
// ".dib" or ".png" (any case). Other names are pictures only by default.
bool IsPictureFileName(const std::string& path);

}  // namespace hueloft
