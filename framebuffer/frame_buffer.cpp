#include "frame_buffer.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "failure.h"
#include "spaced_layout.h"
#include "word_tables.h"

namespace hueloft {

namespace {

// Small enough to stay in cache while its words are converted; a whole number
// of spaced records, so that every null space and block lies in one chunk and
// every piece of words is a whole number of words.
constexpr std::size_t kChunk = 256 << 10;
static_assert(kChunk / 2 % (2 * kFrameBufferSpace) == 0, "chunks and their halves hold whole spaced records");
static_assert(kFrameBufferSpace % 2 == 0, "blocks hold whole words");

// Files from this size on are read and written by two threads.
constexpr std::uint64_t kTwoParts = 4 * kChunk;

// Where the read-ahead of RowToWords leaves its sum, so that it is not dropped.
volatile std::uint32_t g_touched;

std::string Count(std::uint64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Position of the first byte other than zero, or n when there is none.
std::size_t FirstNonZero(const std::uint8_t* bytes, std::size_t n) {
    // Eight bytes at a time; the rare hit is then found byte by byte.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + i, 8);
        any |= eight;
    }
    for (; i < n; ++i) any |= bytes[i];
    if (any == 0) return n;
    return static_cast<std::size_t>(std::find_if(bytes, bytes + n, [](std::uint8_t b) { return b != 0; }) - bytes);
}

// The conversion loops. Words are read and written as little-endian 16-bit
// values straight from the bytes; both loops compile to vector code, and on
// x86-64 also to a wider form that processors with AVX2 pick at load time.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are copied as little-endian values");
// Load-time choice needs the ELF loader's indirect functions (not on Windows).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDER_VECTORS
#endif

WIDER_VECTORS void WordsToRow(const std::uint8_t* bytes, std::size_t words, std::uint32_t* __restrict main,
                              std::uint32_t* __restrict state) {
    for (std::size_t i = 0; i < words; ++i) {
        PixelWord word;
        std::memcpy(&word, bytes + 2 * i, 2);
        main[i] = WidenedMain(word);
        state[i] = StoredState(word);
    }
}

// Pixels a block of RowToWords: both rows' pieces stay in the first-level cache.
constexpr std::size_t kBlock = 4096;

WIDER_VECTORS void RowToWords(const std::uint32_t* main, const std::uint32_t* state, std::size_t words,
                              std::uint8_t* out) {
    for (std::size_t done = 0; done < words; done += kBlock) {
        const std::size_t n = std::min(kBlock, words - done);
        const std::uint32_t* __restrict m = main + done;
        const std::uint32_t* __restrict s = state + done;
        std::uint8_t* __restrict o = out + 2 * done;
        // One read a cache line first: the two rows then stream in at full
        // speed, where the conversion loop alone would stall on every line.
        std::uint32_t touched = 0;
        for (std::size_t i = 0; i < n; i += 16) touched += m[i] + s[i];
        g_touched = touched;
        for (std::size_t i = 0; i < n; ++i) {
            const PixelWord word = static_cast<PixelWord>(NarrowedMain(m[i]) | StatePart(s[i]));
            std::memcpy(o + 2 * i, &word, 2);
        }
    }
}

// Where decoded words go: the pixels of both pictures, from the top left,
// row after row with nothing between rows (as images hold them).
struct PixelRows {
    std::uint32_t* main;
    std::uint32_t* state;
};

// Writes words [first, first + count) of the pictures, counted row by row
// from the top left, as plain bytes.
void CopyWords(const Image& main, const Image& state, std::uint64_t first, std::size_t count, std::uint8_t* out) {
    if (main.storage() == Image::Storage::Direct && state.storage() == Image::Storage::Direct) {
        // Rows follow each other with nothing between them.
        RowToWords(main.directRow(0) + first, state.directRow(0) + first, count, out);
        return;
    }
    const auto width = static_cast<std::uint64_t>(main.width());
    for (std::uint64_t i = first; i < first + count; ++i) {
        const auto x = static_cast<std::int64_t>(i % width), y = static_cast<std::int64_t>(i / width);
        const PixelWord word = ColorToWord(main.pixel(x, y), state.pixel(x, y));
        *out++ = static_cast<std::uint8_t>(word);
        *out++ = static_cast<std::uint8_t>(word >> 8);
    }
}

// Reads bytes [begin, end) of the source into the pictures, a chunk at a
// time (a whole number of spaced records); `begin` starts a record.
void DecodePart(ByteSource& source, FrameBufferForm form, std::uint64_t begin, std::uint64_t end,
                std::vector<std::uint8_t>& chunk, PixelRows rows) {
    std::uint64_t word = (form == FrameBufferForm::Plain ? begin : begin / 2) / 2;  // the next one to fill
    auto take = [&](const std::uint8_t* bytes, std::size_t n) {
        WordsToRow(bytes, n / 2, rows.main + word, rows.state + word);
        word += n / 2;
    };
    SpacedCursor at(kFrameBufferSpace);
    for (std::uint64_t offset = begin; offset < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - offset));
        if (source.read(offset, chunk.data(), want) != want)
            throw FrameBufferError("the file ended before its " + Count(source.size(), "byte") +
                                   " had been read (it changed while being read)");
        if (form == FrameBufferForm::Plain) {
            take(chunk.data(), want);
        } else {
            for (std::size_t p = 0; p < want;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(at.left(), want - p));
                if (at.inNullSpace()) {
                    const std::size_t bad = FirstNonZero(chunk.data() + p, n);
                    if (bad != n)
                        throw FrameBufferError("byte " + std::to_string(offset + p + bad) +
                                               " lies in a null space and is not zero; this is no spaced "
                                               "frame buffer file");
                } else {
                    take(chunk.data() + p, n);
                }
                at.advance(static_cast<std::int64_t>(n));
                p += n;
            }
        }
        offset += want;
    }
}

// Runs `first` on this thread and `second` beside it on a thread of its own
// (or after it, where no thread can be had); returns once both are done.
// `second` must not throw; a failure of `first` is thrown once both are done.
void RunBeside(const std::function<void()>& first, const std::function<void()>& second) {
    std::thread helper;
    try {
        helper = std::thread(second);
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    try {
        first();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
}

// Hands the `total` bytes of a file to the sink in order, a chunk at a time:
// fill(index, chunk, capacity) makes chunk `index` (bytes index x capacity
// on, `capacity` a whole number of spaced records) in a buffer that starts
// out zero and comes back as it was left, and returns its length. For a
// large file two threads make chunks, a few ahead of the writes, and the
// writing thread makes one itself whenever the next to write is not ready:
// making the bytes and the system's copying of them go on at once.
void WriteAhead(ByteSink& sink, std::uint64_t total,
                const std::function<std::size_t(std::uint64_t, std::uint8_t*, std::size_t)>& fill) {
    // Four chunks of 96 KiB write fastest of the rings measured, at less
    // memory than larger ones (bench/framebuffer_bench.sh).
    constexpr std::size_t kRing = 4, kRingChunk = 96 << 10;
    constexpr std::uint64_t kRecord = 2 * kFrameBufferSpace;
    static_assert(kRingChunk % kRecord == 0, "ring chunks hold whole spaced records");
    const bool shared = total >= kTwoParts;
    // A small file takes a chunk of its own size, in whole records.
    const std::size_t capacity = shared ? kRingChunk
                                        : static_cast<std::size_t>(std::min<std::uint64_t>(
                                              kChunk, (total + kRecord - 1) / kRecord * kRecord));
    const std::uint64_t chunks = (total + capacity - 1) / capacity;
    std::vector<std::vector<std::uint8_t>> ring(shared ? kRing : 1, std::vector<std::uint8_t>(capacity));
    // Straight from the chunks: a file writes blocks without its own buffer.
    std::vector<ByteBlock> blocks;
    auto write = [&] {
        sink.writeBlocks(blocks.data(), blocks.size());
        blocks.clear();
    };
    auto alone = [&] {
        for (std::uint64_t c = 0; c < chunks; ++c) {
            blocks.push_back({ring[0].data(), fill(c, ring[0].data(), capacity)});
            write();
        }
    };
    if (!shared) return alone();

    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t next = 0, written = 0;  // the next chunk to make, and to write
    std::uint64_t madeAs[kRing] = {};      // chunk + 1 once a slot holds it
    std::size_t sizes[kRing] = {};
    bool stop = false;
    // A chunk may be made once the one its slot held has been written.
    auto mayMake = [&] { return next < chunks && next - written < kRing; };
    auto make = [&](std::unique_lock<std::mutex>& hold) {
        const std::uint64_t c = next++;
        hold.unlock();
        const std::size_t n = fill(c, ring[c % kRing].data(), capacity);  // the conversion loops do not throw
        hold.lock();
        sizes[c % kRing] = n;
        madeAs[c % kRing] = c + 1;
        changed.notify_all();
    };
    std::thread helper;
    try {
        helper = std::thread([&] {
            std::unique_lock<std::mutex> hold(lock);
            for (;;) {
                changed.wait(hold, [&] { return stop || next >= chunks || mayMake(); });
                if (stop || next >= chunks) return;
                make(hold);
            }
        });
    } catch (const std::system_error&) {
        return alone();
    }
    try {
        std::unique_lock<std::mutex> hold(lock);
        while (written < chunks) {
            if (madeAs[written % kRing] != written + 1) {
                if (mayMake())
                    make(hold);
                else
                    changed.wait(hold);
                continue;
            }
            // Every chunk ready from here on goes out in one write.
            std::uint64_t end = written;
            while (end < chunks && end - written < kRing && madeAs[end % kRing] == end + 1) {
                blocks.push_back({ring[end % kRing].data(), sizes[end % kRing]});
                ++end;
            }
            hold.unlock();
            write();
            hold.lock();
            written = end;
            changed.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
            changed.notify_all();
        }
        helper.join();
        throw;
    }
    helper.join();
}

std::string RowsText(int width) {
    return "rows of " + Count(static_cast<std::uint64_t>(width), "word") + " (" +
           Count(2 * static_cast<std::uint64_t>(width), "byte") + " a row)";
}

}  // namespace

std::optional<FrameBufferForm> FrameBufferFormOf(const std::string& path) {
    if (EndsWithNoCase(path, ".pvv")) return FrameBufferForm::Spaced;
    if (EndsWithNoCase(path, ".bin") || EndsWithNoCase(path, ".raw")) return FrameBufferForm::Plain;
    return std::nullopt;
}

void DecodeFrameBuffer(ByteSource& source, FrameBufferForm form, int width, Image& main, Image& state) {
    if (width < 1 || width > kMaxFrameBufferWidth)
        throw FrameBufferError("a frame buffer is 1 to " + std::to_string(kMaxFrameBufferWidth) +
                               " words wide, not " + std::to_string(width));
    const std::uint64_t size = source.size();
    if (size == 0) throw FrameBufferError("the file is empty; a frame buffer file holds at least one row");

    // Every check that the size alone allows comes before any memory is taken.
    std::uint64_t plain = size;
    if (form == FrameBufferForm::Spaced) {
        const std::optional<std::int64_t> held =
            size > static_cast<std::uint64_t>(INT64_MAX)
                ? std::nullopt
                : PlainSizeOf(static_cast<std::int64_t>(size), kFrameBufferSpace);
        if (!held) {
            const bool whole = size % (2 * kFrameBufferSpace) == kFrameBufferSpace;
            throw FrameBufferError(std::string("the file ends ") + (whole ? "with" : "inside") +
                                   " a null space (it has " + Count(size, "byte") +
                                   "); a spaced file ends with pixel words");
        }
        plain = static_cast<std::uint64_t>(*held);
    }
    const std::uint64_t rowBytes = 2 * static_cast<std::uint64_t>(width);
    if (plain % rowBytes != 0)
        throw FrameBufferError("its " + Count(plain, "byte") + " of pixel words are not a whole number of " +
                               RowsText(width));
    const std::uint64_t height = plain / rowBytes;
    if (height > static_cast<std::uint64_t>(kMaxPixels / width))
        throw FrameBufferError("its " + Count(height, "row") + " of " +
                               Count(static_cast<std::uint64_t>(width), "word") +
                               " are more than a picture can hold (" + std::to_string(kMaxPixels) + " pixels)");

    Image newMain, newState;
    try {
        // Every pixel is written below, so the memory is not cleared first.
        newMain = Image::Direct(width, static_cast<std::int64_t>(height), 32, false, {}, false);
        newState = Image::Direct(width, static_cast<std::int64_t>(height), 32, false, {}, false);
    } catch (const Failure& e) {
        throw FrameBufferError(e.what());
    }

    // Large files are read in two parts at once, each by its own thread into
    // its own rows, half a chunk at a time: the copying out of the system's
    // file cache and the first writes to the new pictures' memory take most
    // of the time.
    const PixelRows rows{newMain.directRow(0), newState.directRow(0)};
    const std::uint64_t middle = size >= kTwoParts ? size / 2 / kChunk * kChunk : 0;
    if (middle == 0) {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size)));
        DecodePart(source, form, 0, size, chunk, rows);
    } else {
        std::vector<std::uint8_t> chunks[2] = {std::vector<std::uint8_t>(kChunk / 2),
                                               std::vector<std::uint8_t>(kChunk / 2)};
        std::exception_ptr second;
        RunBeside([&] { DecodePart(source, form, 0, middle, chunks[0], rows); },
                  [&] {
                      try {
                          DecodePart(source, form, middle, size, chunks[1], rows);
                      } catch (...) {
                          second = std::current_exception();
                      }
                  });
        // The first part's failure, if any, came first in the file and was thrown above.
        if (second) std::rethrow_exception(second);
    }
    main = std::move(newMain);
    state = std::move(newState);
}

void CheckEncodable(const Image& main, const Image& state) {
    if (main.width() != state.width() || main.height() != state.height())
        throw FrameBufferError("the main picture is " + std::to_string(main.width()) + " x " +
                               std::to_string(main.height()) + " and the state picture " +
                               std::to_string(state.width()) + " x " + std::to_string(state.height()) +
                               "; a frame buffer file needs both of one size");
    if (!main.hasPixels())
        throw FrameBufferError("the pictures have no pixels; a frame buffer file holds at least one row");
}

void EncodeFrameBuffer(const Image& main, const Image& state, FrameBufferForm form, ByteSink& sink) {
    CheckEncodable(main, state);

    using Fill = std::function<std::size_t(std::uint64_t, std::uint8_t*, std::size_t)>;
    const auto plain = static_cast<std::uint64_t>(2 * main.width() * main.height());
    if (form == FrameBufferForm::Plain) {
        const Fill words = [&](std::uint64_t c, std::uint8_t* chunk, std::size_t capacity) {
            const std::uint64_t from = c * capacity;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, plain - from));
            CopyWords(main, state, from / 2, n / 2, chunk);
            return n;
        };
        WriteAhead(sink, plain, words);
        return;
    }
    // The spaced form is laid out in memory, null spaces and blocks, and goes
    // out in large writes. Every chunk starts a record, so its null spaces lie
    // at the same places each time: they are cleared once, and only the blocks
    // are filled. A null space goes out only while words remain, so the file
    // ends with the last word.
    const Fill records = [&](std::uint64_t c, std::uint8_t* chunk, std::size_t capacity) {
        std::size_t used = 0;
        // `at`: the plain bytes of each block in turn.
        for (std::uint64_t at = c * capacity / 2; used < capacity && at < plain; at += kFrameBufferSpace) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kFrameBufferSpace, plain - at));
            CopyWords(main, state, at / 2, n / 2, chunk + used + kFrameBufferSpace);
            used += kFrameBufferSpace + n;
        }
        return used;
    };
    WriteAhead(sink, static_cast<std::uint64_t>(SpacedSizeOf(static_cast<std::int64_t>(plain), kFrameBufferSpace)),
               records);
}

void LoadFrameBuffer(Image& main, Image& state, const std::string& path, int width) {
    const std::optional<FrameBufferForm> form = FrameBufferFormOf(path);
    if (!form) throw Failure(path + ": is no frame buffer file name (.pvv, .bin or .raw)");
    std::unique_ptr<ByteSource> file = OpenInput(path);  // closed on every path out of here
    try {
        DecodeFrameBuffer(*file, *form, width, main, state);
    } catch (const FrameBufferError& e) {
        throw Failure(DisplayName(path, false) + ": " + e.what());
    }
}

void SaveFrameBuffer(const Image& main, const Image& state, const std::string& path) {
    const std::optional<FrameBufferForm> form = FrameBufferFormOf(path);
    if (!form) throw Failure(path + ": is no frame buffer file name (.pvv, .bin or .raw)");
    try {
        // Checked before the file is created, so a refused save leaves no trace.
        CheckEncodable(main, state);
    } catch (const FrameBufferError& e) {
        throw Failure(path + ": " + e.what() + "; nothing saved");
    }
    ReplacementFile file(path);
    EncodeFrameBuffer(main, state, *form, file);
    file.commit();
}

}  // namespace hueloft
