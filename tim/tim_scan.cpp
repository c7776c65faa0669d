#include "tim_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// every few hundred bytes, so the four are compared at once.
std::size_t NextTag(const std::uint8_t* data, std::size_t from, std::size_t end, std::size_t n) {
    std::size_t i = from;
#if defined(__SSE2__)
    // Bit k of `tags` / `zeros`: byte i + k is 0x10 / 0; a tag starts where a
    // 0x10 is followed by three zeros, which may lie in the next 16 bytes.
    const __m128i tagBytes = _mm_set1_epi8(static_cast<char>(kTimTag));
    const __m128i zeroBytes = _mm_setzero_si128();
    auto masks = [&](std::size_t at, unsigned& tags, unsigned& zeros) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        tags = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tagBytes)));
        zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zeroBytes)));
    };
    if (i < end && i + 32 <= n) {
        unsigned tags = 0, zeros = 0, nextTags = 0, nextZeros = 0;
        masks(i, tags, zeros);
        for (; i < end && i + 32 <= n; i += 16) {
            masks(i + 16, nextTags, nextZeros);
            const unsigned z = zeros | nextZeros << 16;
            const unsigned starts = tags & (z >> 1) & (z >> 2) & (z >> 3) & 0xFFFFu;
            if (starts != 0) return std::min(end, i + static_cast<std::size_t>(__builtin_ctz(starts)));
            tags = nextTags;
            zeros = nextZeros;
        }
    }
#endif
    for (; i < end; ++i) {
        const void* hit = std::memchr(data + i, static_cast<int>(kTimTag), end - i);
        if (!hit) return end;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (i + 4 <= n && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 0) return i;
    }
    return end;
}

}  // namespace

void ScanForTims(ByteSource& source, const std::function<void(std::uint64_t offset, const Tim& tim)>& found,
                 const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    std::uint64_t total = source.size();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kTimScanPiece, total)));
    PieceSource piece(source, total);
    std::uint64_t pos = 0;
    Tim tim;
    while (pos < total) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - pos));
        const std::size_t n = source.read(pos, buffer.data(), want);
        if (n < want) total = pos + n;  // the file got shorter while we read it
        piece.set(buffer.data(), pos, n);
        // Offsets whose 8 header bytes all lie in this piece; the last 7 are
        // looked at again at the start of the next piece.
        const bool last = pos + n >= total;
        const std::size_t end = last ? n : n - 7;
        std::uint64_t next = pos + end;
        std::size_t i = 0;
        while (i + kTimHeaderBytes <= n && i < end) {
            i = NextTag(buffer.data(), i, end, n);
            if (i == end) break;
            // Real files set flag bits the console ignores, so the tag alone
            // picks the candidates; IsTimAt guards against chance.
            if (i + kTimHeaderBytes <= n && IsTimAt(piece, pos + i, tim)) {
                found(pos + i, tim);
                const std::uint64_t behind = pos + i + tim.size();
                if (behind >= pos + end) {
                    next = behind;  // the rest of this piece lies inside the TIM
                    break;
                }
                i = static_cast<std::size_t>(behind - pos);
                continue;
            }
            ++i;
        }
        pos = next;
        if (progress) progress(std::min(pos, total), total);
    }
}

}  // namespace hueloft
