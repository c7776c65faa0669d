/*
 * Finds the first offset in a range where one byte equals a given value and the byte k further on
 * equals another. The search runs in up to three stages that share the position p: an AVX2 pass
 * chosen at run time, then an SSE2 pass where the build targets it, each taking 64 offsets a step,
 * and a byte-by-byte loop. Each wide stage stops at a match or where fewer than 64 offsets remain,
 * so the stages together cover every offset up to `last`.
 */
#include "byte_pair_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#include <immintrin.h>
#endif

namespace hueloft {

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
// 64 offsets a step in AVX2 registers, where the processor has them (not on
// Windows: GCC there does not align the stack for them). Returns where it
// stopped: a match, or where fewer than 64 offsets are left.
#define HUELOFT_BYTE_PAIR_AVX2 1
__attribute__((target("avx2"))) std::size_t WiderSteps(const std::uint8_t* data, std::size_t p, std::size_t last,
                                                       std::uint8_t firstByte, std::size_t k, std::uint8_t otherByte) {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(firstByte));
    const __m256i other = _mm256_set1_epi8(static_cast<char>(otherByte));
    // p + 63 <= last keeps all 64 offsets inside the range, so the loads read at most data[last +
    // k], the last byte the caller provides; with from 0 and last 100 one step runs and the stage
    // returns 64.
    for (; p + 63 <= last; p += 64) {
        // (Written out: a lambda here would not take the function's AVX2 target.)
        const __m256i a = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p)), first),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + k)), other));
        const __m256i b = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32)), first),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32 + k)), other));
        const __m256i any = _mm256_or_si256(a, b);
        if (_mm256_testz_si256(any, any)) continue;
        // Bit j of a's mask stands for offset p + j and bit j of b's for p + 32 + j, so the lowest
        // set bit is the first match: lane 5 of b alone gives bit 37 and p + 37.
        const std::uint64_t hits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
        return p + static_cast<std::size_t>(__builtin_ctzll(hits));
    }
    return p;
}

// Asked once at start-up; when false the SSE2 stage and the loop do all the work.
const bool kWiderSteps = __builtin_cpu_supports("avx2");
#endif

}  // namespace

std::size_t NextBytePair(const std::uint8_t* data, std::size_t from, std::size_t last, std::uint8_t firstByte,
                         std::size_t k, std::uint8_t otherByte) {
    std::size_t p = from;
#if defined(HUELOFT_BYTE_PAIR_AVX2)
    if (kWiderSteps) p = WiderSteps(data, p, last, firstByte, k, otherByte);
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(firstByte));
    const __m128i other = _mm_set1_epi8(static_cast<char>(otherByte));
    // Lane j: data[at + j] and data[at + j + k] are the two bytes.
    auto pairs = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + k));
        return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, other));
    };
    // Starts where the AVX2 stage stopped, on its match at once if it found one.
    for (; p + 63 <= last; p += 64) {
        const __m128i a = pairs(p), b = pairs(p + 16), c = pairs(p + 32), d = pairs(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        const std::uint64_t hits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
                                   static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
        return p + static_cast<std::size_t>(__builtin_ctzll(hits));
    }
#endif
    // The fewer than 64 offsets a wide stage leaves, or the whole range without SSE2; past it,
    // last + 1 means none.
    for (; p <= last; ++p)
        if (data[p] == firstByte && data[p + k] == otherByte) return p;
    return last + 1;
}

}  // namespace hueloft
