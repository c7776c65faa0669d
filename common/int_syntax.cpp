/*
 * Parses and prints integers and byte offsets. ParseInteger and ParseOffset skip blanks and a
 * sign, then share Magnitude, which reads the hex prefix and digits and refuses a value above the
 * limit each caller passes. The sign and the int32 range are settled afterwards by ParseInteger
 * itself. DecimalForm and OffsetText print through the standard library.
 */
#include "int_syntax.h"

#include <cinttypes>
#include <cstdio>

namespace hueloft {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits after any sign: a hex prefix ($, x, X, 0x, 0X) and hex digits,
// or decimal digits; nothing when they are no number or their value passes
// the limit of their base.
std::optional<std::uint64_t> Magnitude(std::string_view rest, bool& hex, std::uint64_t hexLimit,
                                       std::uint64_t decimalLimit) {
    hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty()) return std::nullopt;
    const std::uint64_t base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? hexLimit : decimalLimit;
    std::uint64_t value = 0;
    for (char c : rest) {
        const int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        // Checked before multiplying: value * base + d passes the limit exactly when value >
        // (limit - d) / base, so nothing overflows; with limit 2147483648 and value 214748364, d 8
        // is accepted and d 9 refused.
        if (value > (limit - static_cast<std::uint64_t>(d)) / base) return std::nullopt;  // leading zeros never get here
        value = value * base + static_cast<std::uint64_t>(d);
    }
    return value;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;  // blanks only, no tabs
    return i;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    // Decimal allows 2147483648 so that -2147483648 can be read; the positive side is checked
    // after the sign. Hex allows the full 32 bits.
    const std::optional<std::uint64_t> value = Magnitude(text.substr(i), hex, 0xFFFFFFFFu, 2147483648u);
    if (!value) return std::nullopt;
    if (hex) {
        std::uint32_t bits = static_cast<std::uint32_t>(*value);
        // -$1 gives 0xFFFFFFFF, which is -1, as $FFFFFFFF alone is too.
        if (negative) bits = 0u - bits;  // negate the two's-complement pattern, wrapping
        return static_cast<std::int32_t>(bits);
    }
    const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
    if (signedValue > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

std::optional<std::uint64_t> ParseOffset(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    if (i < text.size() && text[i] == '+') ++i;
    bool hex = false;
    constexpr std::uint64_t kLimit = 0x7FFFFFFFFFFFFFFFu;
    return Magnitude(text.substr(i), hex, kLimit, kLimit);
}

std::string DecimalForm(std::int32_t value) {
    return std::to_string(value);
}

std::string OffsetText(std::uint64_t offset) {
    char text[24];
    // At least 8 hex digits, zero-filled; 24 chars hold the 0x, up to 16 digits and the
    // terminating zero.
    std::snprintf(text, sizeof text, "0x%08" PRIX64, offset);
    return text;
}

}  // namespace hueloft
