/*
 * Checks that FileKindOf picks a file's kind from the extension after the last dot of the final
 * path part, in any letter case, and that IsPaletteFileName and IsTimFileName agree with it.
 */
#include "file_kind.h"

#include <gtest/gtest.h>

namespace hueloft {
namespace {

TEST(FileKindTest, ByTheLastNameExtensionInAnyCase) {
    // Only the last extension counts, so "x.tim.bmp" is Bmp and "x.bmp.Tim" is Tim; a name that is
    // only ".png" still counts as Png; no extension, an empty name, "-", a trailing slash or a
    // known extension on a folder all come out as Bmp.
    const std::pair<const char*, FileKind> names[] = {
        {"tiles.png", FileKind::Png},          {"TILES.PNG", FileKind::Png},
        {"/a/b/x.Png", FileKind::Png},         {"x.bmp.png", FileKind::Png},
        {".png", FileKind::Png},               {"x.pal", FileKind::JascPalette},
        {"x.GPL", FileKind::GimpPalette},      {"x.Act", FileKind::AdobePalette},
        {"x.bmp", FileKind::Bmp},              {"x.dib", FileKind::Bmp},
        {"x.png.bmp", FileKind::Bmp},          {"x.pal.dib", FileKind::Bmp},
        {"x", FileKind::Bmp},                  {"png", FileKind::Bmp},
        {"xpng", FileKind::Bmp},               {"-", FileKind::Bmp},
        {"", FileKind::Bmp},                   {"dir.png/frame", FileKind::Bmp},
        {"dir.pal/", FileKind::Bmp},           {"x.pngx", FileKind::Bmp},
        {"font.tim", FileKind::Tim},           {"FONT.TIM", FileKind::Tim},
        {"x.bmp.Tim", FileKind::Tim},          {"x.tim.bmp", FileKind::Bmp},
        {"dir.tim/x", FileKind::Bmp},          {"x.timx", FileKind::Bmp},
    };
    for (const auto& [name, kind] : names) EXPECT_EQ(FileKindOf(name), kind) << name;
    EXPECT_TRUE(IsPaletteFileName("a.act"));
    EXPECT_FALSE(IsPaletteFileName("a.png"));
    EXPECT_FALSE(IsPaletteFileName("a.tim"));
    EXPECT_TRUE(IsTimFileName("a.TIM"));
    EXPECT_FALSE(IsTimFileName("a.png"));
}

}  // namespace
}  // namespace hueloft
