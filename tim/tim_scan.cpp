#include "tim_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#include <immintrin.h>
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

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
// The tag search below 64 offsets a step in AVX2 registers, where the
// processor has them (not on Windows: GCC there does not align the stack for
// them). Returns where it stopped: at an offset whose bytes 0 and 3 match, or
// where fewer than 64 offsets are left.
#define HUELOFT_TIM_SCAN_AVX2 1
__attribute__((target("avx2"))) std::size_t WiderTagSteps(const std::uint8_t* data, std::size_t i, std::size_t end,
                                                          std::size_t n) {
    const __m256i tagBytes = _mm256_set1_epi8(static_cast<char>(kTimTag));
    const __m256i zeroBytes = _mm256_setzero_si256();
    for (; i + 64 <= end && i + 67 <= n; i += 64) {
        const __m256i a = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), tagBytes),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 3)), zeroBytes));
        const __m256i b = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)), tagBytes),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 35)), zeroBytes));
        const __m256i any = _mm256_or_si256(a, b);
        if (_mm256_testz_si256(any, any)) continue;
        const std::uint64_t hits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
        return i + static_cast<std::size_t>(__builtin_ctzll(hits));
    }
    return i;
}

const bool kWiderTagSteps = __builtin_cpu_supports("avx2");
#endif

// The first offset in [from, end) where the tag's four bytes (10 00 00 00)
// lie in data[0, n); `end` when there is none. Most files hold the byte 0x10
// every few hundred bytes, so bytes 0 and 3 are compared at once, 64 offsets
// a step, and bytes 1 and 2 only where those match.
std::size_t NextTag(const std::uint8_t* data, std::size_t from, std::size_t end, std::size_t n) {
    std::size_t i = from;
#if defined(HUELOFT_TIM_SCAN_AVX2)
    // Back to the wide steps after each offset whose bytes 1 and 2 are not 0.
    for (; kWiderTagSteps; ++i) {
        i = WiderTagSteps(data, i, end, n);
        if (i + 64 > end || i + 67 > n) break;
        if (data[i + 1] == 0 && data[i + 2] == 0) return i;
    }
#endif
#if defined(__SSE2__)
    const __m128i tagBytes = _mm_set1_epi8(static_cast<char>(kTimTag));
    const __m128i zeroBytes = _mm_setzero_si128();
    // Lane k: byte at + k is 0x10 and byte at + k + 3 is 0.
    auto starts = [&](std::size_t at) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 3));
        return _mm_and_si128(_mm_cmpeq_epi8(first, tagBytes), _mm_cmpeq_epi8(fourth, zeroBytes));
    };
    // 64 offsets a step, told apart only where one of them may start a tag.
    for (; i + 64 <= end && i + 67 <= n; i += 64) {
        const __m128i a = starts(i), b = starts(i + 16), c = starts(i + 32), d = starts(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        std::uint64_t hits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
                             static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
                             static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
                             static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(hits));
            if (data[at + 1] == 0 && data[at + 2] == 0) return at;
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
