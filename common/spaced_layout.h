#pragma once

// The spaced file layout, in one place for every program that reads or writes
// it: before each block of S bytes of plain data stands a null space of S zero
// bytes; only the last block may be shorter, and the file ends with the last
// plain byte. There is no header: S is not recorded in the file.

#include <cstdint>
#include <optional>

namespace hueloft {

// Walks a spaced file from its first byte: which part the next byte belongs
// to (a null space or a block) and how many bytes that part has left.
class SpacedCursor {
public:
    // `space` is S, at least 1.
    explicit SpacedCursor(std::int64_t space) : space_(space), left_(space) {}

    bool inNullSpace() const { return inNullSpace_; }
    // Bytes left in the current null space or block, 1 to S.
    std::int64_t left() const { return left_; }
    // Bytes passed so far.
    std::int64_t offset() const { return offset_; }
    // Moves on by n bytes, 1 <= n <= left(); at the end of a part the next begins.
    void advance(std::int64_t n) {
        offset_ += n;
        left_ -= n;
        lastWasPlain_ = !inNullSpace_;
        if (left_ == 0) {
            inNullSpace_ = !inNullSpace_;
            left_ = space_;
        }
    }
    // True when a spaced file may end here: right after a plain byte, so that
    // it neither is empty nor ends inside or right after a null space.
    bool mayEndHere() const { return lastWasPlain_; }

private:
    std::int64_t space_;
    std::int64_t left_;
    std::int64_t offset_ = 0;
    bool inNullSpace_ = true;
    bool lastWasPlain_ = false;
};

// Length of the spaced form of `plain` bytes (at least 1): plain + S x ceil(plain / S).
inline std::int64_t SpacedSizeOf(std::int64_t plain, std::int64_t space) {
    return plain + space * ((plain + space - 1) / space);
}

// Plain bytes held by a spaced file of `spaced` bytes, or nothing when a file
// of that length cannot be in the layout (empty, or ending inside or right
// after a null space).
inline std::optional<std::int64_t> PlainSizeOf(std::int64_t spaced, std::int64_t space) {
    if (spaced <= 0) return std::nullopt;
    const std::int64_t records = spaced / (2 * space);
    const std::int64_t rest = spaced - records * 2 * space;
    if (rest == 0) return records * space;
    if (rest <= space) return std::nullopt;
    return records * space + (rest - space);
}

}  // namespace hueloft
