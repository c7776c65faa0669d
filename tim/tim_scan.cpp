#include "tim_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_pair_search.h"

namespace hueloft {

namespace {

// The piece in memory, in front of the file: a header that lies in it is
// read from memory, any other (an image block behind a long palette) from
// the file.
class PieceSource final : public ByteSource {
public:
    PieceSource(ByteSource& file, std::uint64_t total) : file_(file), total_(total) {}
    void set(const std::uint8_t* data, std::uint64_t start, std::size_t size) {
        data_ = data;
        start_ = start;
        size_ = size;
    }
    std::uint64_t size() const override { return total_; }
    std::size_t read(std::uint64_t offset, void* dst, std::size_t n) override {
        if (offset >= start_ && offset - start_ <= size_ && n <= size_ - (offset - start_)) {
            std::memcpy(dst, data_ + (offset - start_), n);
            return n;
        }
        return file_.read(offset, dst, n);
    }

private:
    ByteSource& file_;
    std::uint64_t total_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t start_ = 0;
    std::size_t size_ = 0;
};

// The first offset in [from, end) where the tag's four bytes (10 00 00 00)
// lie in data[0, n); `end` when there is none. Most files hold the byte 0x10
// every few hundred bytes, so bytes 0 and 3 are searched for together
// (NextBytePair) and bytes 1 and 2 looked at only where those match.
std::size_t NextTag(const std::uint8_t* data, std::size_t from, std::size_t end, std::size_t n) {
    const std::size_t stop = std::min(end, n >= 4 ? n - 3 : 0);  // the tag's four bytes lie in data[0, n)
    for (std::size_t i = from; i < stop; ++i) {
        i = NextBytePair(data, i, stop - 1, kTimTag, 3, 0);
        if (i >= stop) break;
        if (data[i + 1] == 0 && data[i + 2] == 0) return i;
    }
    return end;
}

// A quick look at the first block's size where the piece holds it: the
// palette block, or the image block of a TIM without one, is 1 to 1024 x 1
// to 512 words (IsTimAt checks it again, with everything else). Tables of
// small numbers are full of tags and fail here.
bool FirstBlockMayFit(const std::uint8_t* data, std::size_t i, std::size_t n) {
    if (i + kTimHeaderBytes + kTimBlockHeaderBytes > n) return true;
    const std::uint8_t* size = data + i + kTimHeaderBytes + 8;
    const unsigned w = size[0] | size[1] << 8, h = size[2] | size[3] << 8;
    return w >= 1 && w <= kTimMaxWidth && h >= 1 && h <= kTimMaxHeight;
}

}  // namespace

std::uint64_t ScanTimPiece(ByteSource& source, std::uint64_t total, const std::uint8_t* data, std::uint64_t pos,
                           std::size_t n, std::size_t from, std::size_t end,
                           const std::function<void(std::uint64_t offset, const Tim& tim)>& found) {
    PieceSource piece(source, total);
    piece.set(data, pos, n);
    Tim tim;
    std::size_t i = from;
    while (i + kTimHeaderBytes <= n && i < end) {
        i = NextTag(data, i, end, n);
        if (i == end) break;
        // Real files set flag bits the console ignores, so the tag alone
        // picks the candidates; IsTimAt guards against chance.
        if (i + kTimHeaderBytes <= n && FirstBlockMayFit(data, i, n) && IsTimAt(piece, pos + i, tim)) {
            found(pos + i, tim);
            const std::uint64_t behind = pos + i + tim.size();
            if (behind >= pos + end) return behind;  // the rest of this piece lies inside the TIM
            i = static_cast<std::size_t>(behind - pos);
            continue;
        }
        ++i;
    }
    return pos + std::max(end, from);
}

void ScanForTims(ByteSource& source, const std::function<void(std::uint64_t offset, const Tim& tim)>& found,
                 const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    std::uint64_t total = source.size();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kTimScanPiece, total)));
    std::uint64_t pos = 0;
    while (pos < total) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - pos));
        const std::size_t n = source.read(pos, buffer.data(), want);
        if (n < want) total = pos + n;  // the file got shorter while we read it
        // Offsets whose 8 header bytes all lie in this piece; the last 7 are
        // looked at again at the start of the next piece.
        const bool last = pos + n >= total;
        pos = ScanTimPiece(source, total, buffer.data(), pos, n, 0, last ? n : n - 7, found);
        if (progress) progress(std::min(pos, total), total);
    }
}

}  // namespace hueloft
