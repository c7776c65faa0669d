#include "region_parameters.h"

#include "int_syntax.h"

namespace hueloft {

TextRegionFields::TextRegionFields() : texts_{"0", "0", "0", "0", "1", "1"} {}

TextRegionFields TextRegionFields::CopyOf(const RegionFields& fields) {
    TextRegionFields copy;
    for (int f = 0; f < kFieldCount; ++f) copy.texts_[f] = fields.text(static_cast<Field>(f));
    copy.usePalette_ = fields.usePalette();
    return copy;
}

void TextRegionFields::setText(Field field, const std::string& text) {
    texts_[field] = text;
    ++setCount_;
}

RegionParameters ReadRegionParameters(RegionFields& fields) {
    RegionParameters p;  // reset values
    std::int32_t* const targets[RegionFields::kFieldCount] = {&p.palX, &p.palY, &p.imgX,
                                                              &p.imgY, &p.w,    &p.h};
    try {
        for (int f = 0; f < RegionFields::kFieldCount; ++f) {
            auto value = ParseInteger(fields.text(static_cast<RegionFields::Field>(f)));
            if (!value) break;  // this field and every later one keep their reset values
            *targets[f] = *value;
            // Even-width rule: only a W read from its field, checked before H is read.
            // 2147483647 + 1 wraps to -2147483648, as 32-bit arithmetic does.
            if (f == RegionFields::ImgW && fields.usePalette() && p.w % 2 != 0)
                p.w = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.w) + 1u);
        }
    } catch (...) {
        // Reading the fields never stops a command.
    }
    try {
        for (int f = 0; f < RegionFields::kFieldCount; ++f) {
            auto field = static_cast<RegionFields::Field>(f);
            std::string form = DecimalForm(*targets[f]);
            if (fields.text(field) != form) fields.setText(field, form);
        }
    } catch (...) {
    }
    return p;
}

}  // namespace hueloft
