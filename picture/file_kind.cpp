/*
 * Maps a path to the file kind its name asks for by a case-insensitive suffix test on the part
 * after the last slash. A name that matches none of the suffixes, or that has none, falls back to
 * BMP.
 */
#include "file_kind.h"

#include <cctype>

namespace hueloft {

namespace {

// Only the text is lowered before comparing, so every suffix passed in must already be in lower
// case.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    if (text.size() < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - s.size() + i])) != s[i]) return false;
    return true;
}

// Only the last component counts: a folder named "x.png" holds BMP files too.
std::string LastComponent(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileKind FileKindOf(const std::string& path) {
    const std::string name = LastComponent(path);
    const struct {
        const char* suffix;
        FileKind kind;
    } kinds[] = {{".png", FileKind::Png},
                 {".pal", FileKind::JascPalette},
                 {".gpl", FileKind::GimpPalette},
                 {".act", FileKind::AdobePalette},
                 {".tim", FileKind::Tim}};
    for (const auto& k : kinds)
        if (EndsWithNoCase(name, k.suffix)) return k.kind;
    // "-", a bare "photo", or "wall.PNG.bak" all end up here as BMP.
    return FileKind::Bmp;
}

bool IsPictureFileName(const std::string& path) {
    const std::string name = LastComponent(path);
    return EndsWithNoCase(name, ".bmp") || EndsWithNoCase(name, ".dib") || EndsWithNoCase(name, ".png");
}

}  // namespace hueloft
