#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hueloft {

// Reads a text as a signed 32-bit integer: leading blanks (the space character
// only), at most one sign, then decimal digits or a hex prefix ($, x, X, 0x, 0X)
// followed by hex digits, and nothing after the digits. Decimal values must fit
// in int32; hex values may use all 32 bits as a two's-complement pattern, and a
// minus sign negates the result. Returns nothing when the text is no integer.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// Reads a text as a byte offset in the same forms, without a minus sign:
// decimal or hex digits up to 2^63 - 1. Returns nothing for anything else.
std::optional<std::uint64_t> ParseOffset(std::string_view text);

// "0x0001A000": how offsets are printed and extracted files named, in hex
// with at least 8 digits, which ParseOffset reads back.
std::string OffsetText(std::uint64_t offset);

// Plain decimal form: "-" for negatives, no leading zeros, no "+" or blanks.
std::string DecimalForm(std::int32_t value);

}  // namespace hueloft
