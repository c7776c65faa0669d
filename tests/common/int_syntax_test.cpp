/*
 * Checks the integer readers against tables of text and expected results: ParseInteger yields a
 * signed 32-bit value or nothing, ParseOffset an unsigned 64-bit one or nothing, and DecimalForm
 * writes plain decimal. Each table mixes accepted forms (leading spaces, a sign, $, x or 0x hex
 * prefixes) with refused ones.
 */
#include "int_syntax.h"

#include <gtest/gtest.h>

namespace hueloft {
namespace {

// One row: the text and its value, empty where the text must be refused.
struct Case {
    const char* text;
    std::optional<std::int32_t> value;
};

class IntSyntaxTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntSyntaxTest, ReadsTextAsInt32) {
    const Case& c = GetParam();
    EXPECT_EQ(ParseInteger(c.text), c.value) << "text: [" << c.text << "]";
}

const std::optional<std::int32_t> kNone;

// Hex is read as a 32-bit pattern, so "$FFFFFFFF" gives -1 and "-$FFFFFFFF" negates it to 1.
// Leading zeros add no width, but a ninth significant hex digit or decimal outside the int32 range
// is refused. Leading spaces are skipped, while a tab or trailing space is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntSyntaxTest,
    ::testing::Values(
        Case{"0", 0}, Case{"16", 16}, Case{"   16", 16}, Case{"+16", 16}, Case{"$10", 16},
        Case{"x10", 16}, Case{"X10", 16}, Case{"0x10", 16}, Case{"0X10", 16}, Case{"$400", 1024},
        Case{"$1F", 31}, Case{"0x1f", 31}, Case{"x1F", 31}, Case{"+$1f", 31}, Case{"-$10", -16},
        Case{"$FFFFFFFF", -1}, Case{"$0FFFFFFFF", -1}, Case{"$000000000000001", 1},
        Case{"$80000000", INT32_MIN}, Case{"-$80000000", INT32_MIN}, Case{"-$FFFFFFFF", 1},
        Case{"2147483647", INT32_MAX}, Case{"-2147483648", INT32_MIN}, Case{"007", 7},
        Case{"-0", 0}, Case{" -5", -5},
        // not integers
        Case{"", kNone}, Case{"   ", kNone}, Case{"+", kNone}, Case{"-", kNone}, Case{"$", kNone},
        Case{"0x", kNone}, Case{"--5", kNone}, Case{"+-5", kNone}, Case{"- 5", kNone},
        Case{"1x5", kNone}, Case{"1,000", kNone}, Case{"\t5", kNone}, Case{"16 ", kNone},
        Case{"abc", kNone}, Case{"$100000000", kNone}, Case{"2147483648", kNone},
        Case{"-2147483649", kNone}, Case{"99999999999999999999", kNone}, Case{"$G", kNone},
        Case{"0$10", kNone}, Case{"$-1", kNone}, Case{"1e3", kNone}));

struct OffsetCase {
    const char* text;
    std::optional<std::uint64_t> value;
};

// Offsets take no minus sign, even on hex, and stop at 0x7FFFFFFFFFFFFFFF: one more is refused.
TEST(ParseOffsetTest, ReadsTheFieldFormsAsUnsigned64) {
    const std::optional<std::uint64_t> none;
    const OffsetCase cases[] = {
        {"0", 0},
        {"4096", 4096},
        {"  $1A000", 0x1A000},
        {"x1a000", 0x1A000},
        {"0x0001A000", 0x1A000},
        {"+16", 16},
        {"4294967296", 4294967296u},
        {"0x123456789", 0x123456789u},
        {"9223372036854775807", 0x7FFFFFFFFFFFFFFFu},
        {"0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFu},
        {"9223372036854775808", none},
        {"0x8000000000000000", none},
        {"-1", none},
        {"-0x10", none},
        {"", none},
        {"0x", none},
        {"12 ", none},
        {"1e3", none},
        {"$G", none},
    };
    for (const OffsetCase& c : cases) EXPECT_EQ(ParseOffset(c.text), c.value) << "text: [" << c.text << "]";
}

// INT32_MIN is the one value whose negation overflows int32.
TEST(DecimalFormTest, WritesPlainDecimal) {
    EXPECT_EQ(DecimalForm(0), "0");
    EXPECT_EQ(DecimalForm(-2), "-2");
    EXPECT_EQ(DecimalForm(10000), "10000");
    EXPECT_EQ(DecimalForm(INT32_MIN), "-2147483648");
}

}  // namespace
}  // namespace hueloft
