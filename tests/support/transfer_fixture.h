#pragma once

// A picture pair in memory, the region fields and two scripted dialogs: what
// every transfer command needs, without a window.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image_files.h"
#include "pixel_codec.h"
#include "test_files.h"
#include "transfer_commands.h"

namespace hueloft::testing {

inline Image MakeImage(int w, int h, const std::function<Colour(int, int)>& colourAt) {
    Image img;
    img.setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, colourAt(x, y));
    return img;
}

// Colours whose channels are all widened 5-bit levels, so they survive words.
inline Colour LevelColour(int x, int y) {
    auto ch = [](int v) { return static_cast<Colour>(LevelToChannel(v % 32)); };
    return ch(x * 7 + y) | ch(x + y * 5 + 3) << 8 | ch(x * 3 + y * 11 + 9) << 16;
}

inline bool SameImage(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::int64_t y = 0; y < a.height(); ++y)
        for (std::int64_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

class TransferFixture : public ::testing::Test {
protected:
    TempDir dir;
    Workspace images;
    TextRegionFields fields;
    ScriptedDialog openFile, saveFile;
    CommandEnv env{images, fields, openFile, saveFile};

    void setRegion(const std::string& x, const std::string& y, const std::string& w = "1",
                   const std::string& h = "1") {
        fields.setText(RegionFields::ImgX, x);
        fields.setText(RegionFields::ImgY, y);
        fields.setText(RegionFields::ImgW, w);
        fields.setText(RegionFields::ImgH, h);
    }
    void setPalette(const std::string& x, const std::string& y) {
        fields.setText(RegionFields::PalX, x);
        fields.setText(RegionFields::PalY, y);
    }
    // The next save dialog chooses this file; returns its path.
    std::string saveTo(const std::string& name) {
        saveFile.answer(dir.file(name));
        return dir.file(name);
    }
    // Writes the image to a file that the next open dialog chooses.
    std::string openWith(const Image& img, const std::string& name) {
        WriteImageFile(img, dir.file(name));
        openFile.answer(dir.file(name));
        return dir.file(name);
    }
    static Image Load(const std::string& path) {
        Image img;
        LoadImageFile(img, path);
        return img;
    }
};

}  // namespace hueloft::testing
