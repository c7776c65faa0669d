#pragma once

#include <cstdint>
#include <string>

namespace hueloft {

// The six number fields and the "Use Palette" box, as the transfer commands
// see them. The window implements it over its controls; tests and the batch
// mode over plain strings.
class RegionFields {
public:
    enum Field { PalX, PalY, ImgX, ImgY, ImgW, ImgH };
    static constexpr int kFieldCount = 6;

    // The field's short name where files and command lines name it: "pal-x",
    // "pal-y", "x", "y", "w", "h".
    static const char* Name(Field field) {
        static const char* const names[kFieldCount] = {"pal-x", "pal-y", "x", "y", "w", "h"};
        return names[field];
    }

    virtual ~RegionFields() = default;
    virtual std::string text(Field field) const = 0;
    virtual void setText(Field field, const std::string& text) = 0;
    virtual bool usePalette() const = 0;
};

struct RegionParameters {
    std::int32_t palX = 0;
    std::int32_t palY = 0;
    std::int32_t imgX = 0;
    std::int32_t imgY = 0;
    std::int32_t w = 1;
    std::int32_t h = 1;
};

// Reads the six fields in order; the first field that holds no integer and
// every field after it keep their reset values. With "Use Palette" ticked an
// odd W read from its field becomes even (W + 1). Then writes the decimal form
// of each value back into its field (a field already showing it is not set).
// Never fails.
RegionParameters ReadRegionParameters(RegionFields& fields);

// A RegionFields over plain strings (batch mode, tests).
class TextRegionFields : public RegionFields {
public:
    TextRegionFields();
    // The texts and Use Palette of other fields as they stand: read, or
    // changed, without touching those.
    static TextRegionFields CopyOf(const RegionFields& fields);
    std::string text(Field field) const override { return texts_[field]; }
    void setText(Field field, const std::string& text) override;
    bool usePalette() const override { return usePalette_; }
    void setUsePalette(bool on) { usePalette_ = on; }
    // How many times setText changed a field (tests of the write-back).
    int setCount() const { return setCount_; }

private:
    std::string texts_[kFieldCount];
    bool usePalette_ = false;
    int setCount_ = 0;
};

}  // namespace hueloft
