#include "word_search.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "byte_pair_search.h"
#include "tim_scan.h"


namespace hueloft {

namespace {

// The two bytes a candidate must have: the pattern's first, and its last
// that differs from the first, so a run of one byte in a file (zeros, say)
// gives no candidates unless the pattern is such a run itself.
struct PairFilter {
    std::uint8_t first;
    std::size_t k;
    std::uint8_t other;
};

PairFilter FilterOf(const std::uint8_t* pattern, std::size_t n) {
    std::size_t k = n - 1;
    while (k > 0 && pattern[k] == pattern[0]) --k;
    if (k == 0) k = n - 1;
    return {pattern[0], k, pattern[k]};
}

// The first p in [from, last] where data[p] and data[p + k] are the filter's
// two bytes; last + 1 when there is none. `data` holds last + k + 1 bytes.
std::size_t NextCandidate(const std::uint8_t* data, std::size_t from, std::size_t last, const PairFilter& f) {
    return NextBytePair(data, from, last, f.first, f.k, f.other);
}

class Search {
public:
    Search(ByteSource& source, const WordRows& rows, std::size_t limit, const std::function<void(const WordPlace&)>& found)
        : source_(source), rows_(rows), limit_(limit), found_(found), rowBytes_(static_cast<std::size_t>(2 * rows.width)),
          whole_(FilterOf(rows.bytes.data(), rows.bytes.size())), firstRow_(FilterOf(rows.bytes.data(), rowBytes_)) {}

    // True when it ended at the limit with places left.
    bool run(const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        const std::size_t length = rows_.bytes.size();
        std::uint64_t total = source_.size();
        // Kept from each piece for the next: a place that starts in the
        // last length - 1 bytes, and a TIM header in the last 7.
        const std::size_t keep = std::max<std::size_t>(length - 1, 7);
        buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(keep + kWordSearchPiece, total)));
        std::size_t have = 0;
        std::uint64_t nextBackToBack = 0, nextTim = 0;
        while (true) {
            const std::uint64_t readAt = start_ + have;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - have, total - readAt));
            const std::size_t n = want == 0 ? 0 : source_.read(readAt, buffer_.data() + have, want);
            if (n < want) total = readAt + n;  // the file got shorter while we read it
            size_ = have + n;
            const bool last = start_ + size_ >= total;
            // The TIMs first: their places then wait in `pending_` for the
            // places back to back before them.
            if (nextTim < start_ + size_) {
                const std::size_t end = last ? size_ : size_ - 7;
                nextTim = ScanTimPiece(source_, total, buffer_.data(), start_, size_,
                                       static_cast<std::size_t>(nextTim - start_), end,
                                       [this](std::uint64_t offset, const Tim& tim) { lookInto(offset, tim); });
            }
            if (size_ >= length) {
                const std::size_t lastStart = size_ - length;
                for (std::size_t p = static_cast<std::size_t>(nextBackToBack - start_); p <= lastStart && !stopped_; ++p) {
                    p = NextCandidate(buffer_.data(), p, lastStart, whole_);
                    if (p > lastStart) break;
                    if (std::memcmp(buffer_.data() + p, rows_.bytes.data(), length) != 0) continue;
                    add({start_ + p, {}});
                    flush(std::min(start_ + p + 1, nextTim));
                }
                nextBackToBack = start_ + lastStart + 1;
            }
            // No place found later lies before both searches' next offsets.
            flush(last ? UINT64_MAX : std::min(nextBackToBack, nextTim));
            if (progress) progress(std::min(start_ + size_, total), total);
            if (last || stopped_) break;
            std::memmove(buffer_.data(), buffer_.data() + size_ - keep, keep);
            start_ += size_ - keep;
            have = keep;
        }
        return stopped_;
    }

private:
    // Each block of the TIM wide and high enough: the rows at the block's
    // own width, at every word where they fit.
    void lookInto(std::uint64_t offset, const Tim& tim) {
        std::uint64_t blockAt = offset + kTimHeaderBytes;
        if (tim.palette) {
            lookIntoBlock(offset, tim, *tim.palette, true, blockAt + kTimBlockHeaderBytes);
            blockAt += tim.palette->extent();
        }
        lookIntoBlock(offset, tim, tim.image, false, blockAt + kTimBlockHeaderBytes);
    }

    void lookIntoBlock(std::uint64_t offset, const Tim& tim, const TimBlock& block, bool palette, std::uint64_t wordsAt) {
        const std::int64_t w = rows_.width, h = rows_.height;
        if (block.w < w || block.h < h) return;
        const std::size_t bytes = std::size_t{2} * block.w * block.h;
        const std::uint8_t* words = nullptr;
        if (wordsAt >= start_ && wordsAt + bytes <= start_ + size_) {
            words = buffer_.data() + (wordsAt - start_);
        } else {
            // A block beyond the piece (at most 1024 x 512 words).
            blockWords_.resize(bytes);
            if (source_.read(wordsAt, blockWords_.data(), bytes) != bytes) return;
            words = blockWords_.data();
        }
        const std::size_t stride = std::size_t{2} * block.w;
        std::size_t inBlock = 0;
        const std::size_t lastStart = static_cast<std::size_t>(block.h - h) * stride + static_cast<std::size_t>(block.w - w) * 2;
        for (std::size_t p = 0; p <= lastStart; ++p) {
            p = NextCandidate(words, p, lastStart, firstRow_);
            if (p > lastStart) break;
            const std::int64_t x = static_cast<std::int64_t>(p % stride / 2), y = static_cast<std::int64_t>(p / stride);
            if (p % 2 != 0 || x > block.w - w) continue;
            bool all = true;
            for (std::int64_t r = 0; r < h && all; ++r)
                all = std::memcmp(words + p + static_cast<std::size_t>(r) * stride,
                                  rows_.bytes.data() + static_cast<std::size_t>(r) * rowBytes_, rowBytes_) == 0;
            if (!all) continue;
            add({wordsAt + p, TimSpot{offset, tim, palette, x, y}});
            // Places later in the block would never be heard.
            if (++inBlock > limit_) return;
        }
    }

    // A place of both kinds keeps its TIM.
    void add(WordPlace place) {
        auto [at, fresh] = pending_.emplace(place.offset, place);
        if (!fresh && place.tim) at->second = std::move(place);
    }

    // Hears the places before `before`; the one past the limit ends the search.
    void flush(std::uint64_t before) {
        while (!pending_.empty() && pending_.begin()->first < before && !stopped_) {
            if (heard_ == limit_) {
                stopped_ = true;
                break;
            }
            found_(pending_.begin()->second);
            ++heard_;
            pending_.erase(pending_.begin());
        }
    }

    ByteSource& source_;
    const WordRows& rows_;
    const std::size_t limit_;
    const std::function<void(const WordPlace&)>& found_;
    std::size_t heard_ = 0;
    const std::size_t rowBytes_;
    const PairFilter whole_, firstRow_;
    std::vector<std::uint8_t> buffer_, blockWords_;
    std::uint64_t start_ = 0;  // the buffer's first byte in the source
    std::size_t size_ = 0;     // bytes the buffer holds
    std::map<std::uint64_t, WordPlace> pending_;
    bool stopped_ = false;
};

}  // namespace

bool SearchWordRows(ByteSource& source, const WordRows& rows, std::size_t limit,
                    const std::function<void(const WordPlace&)>& found,
                    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    if (rows.width < 1 || rows.height < 1 || rows.bytes.size() != static_cast<std::size_t>(2 * rows.width * rows.height))
        return false;
    if (source.size() == 0) return false;
    return Search(source, rows, limit, found).run(progress);
}

}  // namespace hueloft
