/*
 * Tests ReadRegionParameters, which turns the six region text fields and the Use Palette box into
 * integers and writes each field back in plain decimal. The parameterised test fills a
 * TextRegionFields holder from one Case row, reads it, and then compares both the integers and the
 * rewritten text of every field. Two further tests check that a field already in decimal form is
 * not set again, and that a holder whose reads throw still gives the reset values.
 */
#include "region_parameters.h"

#include <gtest/gtest.h>

#include <array>

namespace hueloft {
namespace {

struct Case {
    const char* name;
    // The loops at 24 and 29 cast the index to RegionFields::Field, so entry f of texts and shown
    // belongs to field f.
    std::array<const char*, 6> texts;  // pal_x, pal_y, img_x, img_y, img_w, img_h
    // When set, an odd width is rounded up to even after parsing: 7 becomes 8, -3 becomes -2, and
    // 2147483647 wraps to INT32_MIN.
    bool usePalette;
    std::array<std::int32_t, 6> values;
    // The decimal text expected in each field afterwards, for example "$1F" shown as "31".
    std::array<const char*, 6> shown;
};

class ReadRegionParametersTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadRegionParametersTest, ReadsAndWritesBack) {
    const Case& c = GetParam();
    TextRegionFields fields;
    // Every field is set, including ones left at "0"/"1", so each case starts from known text.
    for (int f = 0; f < 6; ++f) fields.setText(static_cast<RegionFields::Field>(f), c.texts[f]);
    fields.setUsePalette(c.usePalette);
    RegionParameters p = ReadRegionParameters(fields);
    std::array<std::int32_t, 6> got = {p.palX, p.palY, p.imgX, p.imgY, p.w, p.h};
    EXPECT_EQ(got, c.values);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(fields.text(static_cast<RegionFields::Field>(f)), c.shown[f]) << "field " << f;
}

// From the rows: a field that fails to parse resets itself and every later field (positions to 0,
// sizes to 1), and a reset width stays 1 even with the box ticked. A leading blank is accepted but
// a trailing one fails. "$", "0x" and "x" mark hex with an optional sign, and hex wraps to 32
// bits. An out-of-range decimal or empty text counts as a failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRegionParametersTest,
    ::testing::Values(
        Case{"initial", {"0", "0", "0", "0", "1", "1"}, false, {0, 0, 0, 0, 1, 1}, {"0", "0", "0", "0", "1", "1"}},
        Case{"odd W, box clear", {"0", "0", "0", "0", "7", "1"}, false, {0, 0, 0, 0, 7, 1}, {"0", "0", "0", "0", "7", "1"}},
        Case{"odd W, box ticked", {"0", "0", "0", "0", "7", "1"}, true, {0, 0, 0, 0, 8, 1}, {"0", "0", "0", "0", "8", "1"}},
        Case{"negative odd W", {"0", "0", "0", "0", "-3", "1"}, true, {0, 0, 0, 0, -2, 1}, {"0", "0", "0", "0", "-2", "1"}},
        Case{"largest odd W wraps", {"0", "0", "0", "0", "2147483647", "1"}, true, {0, 0, 0, 0, INT32_MIN, 1},
             {"0", "0", "0", "0", "-2147483648", "1"}},
        Case{"blank before, hex forms", {" 12", "$1F", "0x1f", "x1F", "+$1f", "-$10"}, false, {12, 31, 31, 31, 31, -16},
             {"12", "31", "31", "31", "31", "-16"}},
        Case{"32-bit hex", {"$FFFFFFFF", "$0FFFFFFFF", "007", "-0", "10000", "2147483647"}, false,
             {-1, -1, 7, 0, 10000, INT32_MAX}, {"-1", "-1", "7", "0", "10000", "2147483647"}},
        Case{"bad img_y", {"5", "6", "7", "abc", "9", "10"}, false, {5, 6, 7, 0, 1, 1}, {"5", "6", "7", "0", "1", "1"}},
        Case{"bad pal_x resets all", {"abc", "6", "7", "8", "9", "10"}, true, {0, 0, 0, 0, 1, 1}, {"0", "0", "0", "0", "1", "1"}},
        Case{"bad img_w: W stays 1 even ticked", {"1", "2", "3", "4", "12 ", "10"}, true, {1, 2, 3, 4, 1, 1},
             {"1", "2", "3", "4", "1", "1"}},
        Case{"bad img_h keeps even W", {"1", "2", "3", "4", "5", "x"}, true, {1, 2, 3, 4, 6, 1}, {"1", "2", "3", "4", "6", "1"}},
        Case{"out of range", {"2147483648", "0", "0", "0", "1", "1"}, false, {0, 0, 0, 0, 1, 1}, {"0", "0", "0", "0", "1", "1"}},
        Case{"empty text", {"1", "", "3", "4", "5", "6"}, false, {1, 0, 0, 0, 1, 1}, {"1", "0", "0", "0", "1", "1"}}),
    [](const auto& info) {
        // gtest names may hold only letters, digits and underscores, so "odd W, box clear" becomes
        // "odd_W__box_clear".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ReadRegionParametersTest, FieldAlreadyInDecimalFormIsNotSetAgain) {
    TextRegionFields fields;
    fields.setText(RegionFields::ImgX, " 12");
    // setCount counts setText calls. The other fields keep their default text, so only the " 12"
    // field should be rewritten.
    int before = fields.setCount();
    ReadRegionParameters(fields);
    EXPECT_EQ(fields.setCount() - before, 1);  // only img_x changed
}

// A holder whose reads fail: the operation still returns the reset values.
class BrokenFields : public TextRegionFields {
public:
    // Every read throws, so parsing cannot get past the first field.
    std::string text(Field) const override { throw std::runtime_error("gone"); }
};

TEST(ReadRegionParametersTest, NeverFails) {
    BrokenFields fields;
    RegionParameters p;
    // The exception from text() must not escape; the result has width 1 and palette x 0, as after
    // a parse failure.
    EXPECT_NO_THROW(p = ReadRegionParameters(fields));
    EXPECT_EQ(p.w, 1);
    EXPECT_EQ(p.palX, 0);
}

}  // namespace
}  // namespace hueloft
