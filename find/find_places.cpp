/*
 * Searches files and disc images for words cut from the workspace's picture pair. RegionTarget or
 * PaletteTarget checks a region, reads its words through PairWords and packs them as byte rows
 * into a FindTarget. FindInPaths turns the paths into Searchables: a folder's files, a disc
 * image's files, or plain files. It has SearchOne scan each one with SearchWordRows on worker
 * threads through RunInOrder. The FileResults are told on the caller's thread in path order, with
 * the places told across all files capped at kMaxFoundPlaces. FindSummary words the outcome from
 * the FindReport.
 */
#include "find_places.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "in_order.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "region_rows.h"

namespace hueloft {

namespace {

std::string At(std::int64_t x, std::int64_t y) { return std::to_string(x) + ", " + std::to_string(y); }

// The words of w x h from (x, y), which must lie inside both pictures.
WordRows PairWords(const Workspace& images, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                   const std::string& what) {
    const Image& main = images.mainPicture;
    const Image& state = images.statePicture;
    // Only the area both pictures cover can be searched: x + w must not pass the smaller of the
    // two widths.
    const std::int64_t width = std::min(main.width(), state.width()), height = std::min(main.height(), state.height());
    if (x < 0 || y < 0 || x + w > width || y + h > height)
        throw Failure(what + " reach past the pair's edges (" + std::to_string(width) + " x " + std::to_string(height) +
                      " words): nothing to look for");
    WordRows rows{w, h, {}};
    // Each word is stored as two bytes, low byte first, so the rows match little-endian data in a
    // file: 0x7C1F becomes 1F 7C.
    rows.bytes.reserve(static_cast<std::size_t>(2 * w * h));
    std::vector<PixelWord> words;
    for (std::int64_t r = 0; r < h; ++r) {
        // Rows are read one at a time, and `words` is reused from row to row.
        ReadRegionWords(main, state, x, y + r, w, words);
        for (const PixelWord word : words) {
            rows.bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
            rows.bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    return rows;
}

// What can be searched: a file as it is, or one file of a disc as the
// console reads it.
struct Searchable {
    std::string where;  // the path given (the disc image), or the file found in a folder
    // This is null for a plain file. Every entry listed from one disc shares it, so a single open
    // image serves them all.
    std::shared_ptr<DiscImage> disc;
    DiscFileEntry entry;
};

// The paths' files in order, each path's failure told and left out.
std::vector<Searchable> ListSearchables(const std::vector<std::string>& paths, bool& failed,
                                        const std::function<void(const std::string&)>& failure) {
    namespace fs = std::filesystem;
    std::vector<Searchable> out;
    for (const std::string& path : paths) {
        try {
            std::error_code ec;
            const fs::path native = fs::u8path(path);
            if (fs::is_directory(native, ec)) {
                std::vector<std::string> files;
                // The error code stops the walk at its first failure. The throw below then drops
                // the whole folder, not just the files after the error.
                for (fs::recursive_directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec))
                    if (it->is_regular_file(ec)) files.push_back(it->path().u8string());
                if (ec) throw Failure(path + ": cannot be listed whole (" + ec.message() + ")");
                // Files are sorted by path, so a folder's files are searched and told in the same
                // order on every run.
                std::sort(files.begin(), files.end());
                for (std::string& file : files) out.push_back({std::move(file), nullptr, {}});
            } else if (DiscImage::LooksLikeDisc(path)) {
                std::shared_ptr<DiscImage> disc = DiscImage::Open(path);
                // A write cut short, just undone: told as the other commands tell it.
                if (!disc->undone().empty()) failure(disc->undone());
                for (const DiscFileEntry& entry : ListDiscFiles(*disc)) out.push_back({path, disc, entry});
            } else {
                // Any other path is taken as a plain file, to be opened when it is searched.
                out.push_back({path, nullptr, {}});
            }
        } catch (const std::exception& e) {
            // A failing path is told and left out, and the paths after it are still listed.
            failed = true;
            failure(e.what());
        }
    }
    return out;
}

std::string RowsText(const WordRows& rows) {
    if (rows.height == 1) return "a row of " + std::to_string(rows.width) + " words";
    return "rows of " + std::to_string(rows.width) + " words back to back";
}

std::string PlaceText(const WordPlace& place, const WordRows& rows,
                      const std::function<std::string(std::uint64_t)>& name) {
    // Outside a TIM, the place is told by the shape of the rows alone.
    if (!place.tim) return RowsText(rows);
    const TimSpot& spot = *place.tim;
    // The hit lies in the palette block when the spot says so, and in the image block otherwise.
    const TimBlock& block = spot.palette ? *spot.tim.palette : spot.tim.image;
    return std::string("in the ") + TimModeName(spot.tim.mode) + " TIM at " + name(spot.offset) + ", word " +
           std::to_string(spot.x) + ", row " + std::to_string(spot.y) + " of its " + (spot.palette ? "palette" : "image") +
           " block (" + std::to_string(block.w) + " x " + std::to_string(block.h) + " words at " + At(block.x, block.y) +
           ")";
}

}  // namespace

FindTarget RegionTarget(const Workspace& images, const RegionParameters& p, TimMode mode) {
    // 24 bit reads whole groups of three words, as its get does.
    const std::int64_t w = mode == TimMode::Colour24 ? p.w / 3 * 3 : p.w;
    const std::string what = "the " + std::to_string(w) + " x " + std::to_string(p.h) + " words at " + At(p.imgX, p.imgY);
    if (w < 1 || p.h < 1)
        throw Failure("the region is " + std::to_string(p.w) + " x " + std::to_string(p.h) + " words" +
                      (mode == TimMode::Colour24 ? " (24 bit takes 3 words a group)" : "") + ": nothing to look for");
    return {PairWords(images, p.imgX, p.imgY, w, p.h, what), what};
}

FindTarget PaletteTarget(const Workspace& images, const RegionParameters& p, TimMode mode) {
    // An 8-bit palette line has 256 entries and other modes have 16. The line is one row starting
    // at (palX, palY).
    const std::int64_t entries = mode == TimMode::Index8 ? 256 : 16;
    const std::string what =
        "the palette line's " + std::to_string(entries) + " words at " + At(p.palX, p.palY);
    return {PairWords(images, p.palX, p.palY, entries, 1, what), what};
}

namespace {

// What the search of one file gave, kept until the files before it are told.
struct FoundLine {
    std::string text;
    std::optional<FoundSpot> spot;  // in a disc image's file
};

// `more` is set when the file held more places than kMaxFoundPlaces. `size` is the bytes searched,
// which reach the report only when the file is told without failure.
struct FileResult {
    std::vector<FoundLine> lines;
    std::string failure;
    bool failed = false;
    bool more = false;
    std::uint64_t size = 0;
};

// `stop` ends the search of a file part way: the caller no longer waits for it.
FileResult SearchOne(const Searchable& s, const FindTarget& target, std::atomic<std::uint64_t>& bytesDone,
                     const std::atomic<bool>& stop) {
    FileResult result;
    try {
        std::unique_ptr<ByteSource> source;
        std::function<std::string(std::uint64_t)> name, prefix;
        // A disc file is read through the disc image. `name` gives the file's path within the disc
        // plus an offset, and `prefix` adds the image path and the matching place in the image.
        if (s.disc) {
            auto file = std::make_unique<DiscFileSource>(*s.disc, s.entry);
            const DiscFileSource& inDisc = *file;
            name = [&s](std::uint64_t o) { return s.entry.path + " + " + OffsetText(o); };
            // `inDisc` refers to the object that `source` comes to own, so it lives as long as the
            // search below.
            prefix = [&s, &inDisc, name](std::uint64_t o) {
                return s.where + ": " + name(o) + " (" + inDisc.imagePlace(o) + ")";
            };
            source = std::move(file);
        } else {
            source = std::make_unique<FileSource>(s.where);
            name = [&s](std::uint64_t o) { return s.where + " + " + OffsetText(o); };
            prefix = name;
        }
        result.size = source->size();
        std::uint64_t counted = 0;
        // The limit for one file is the overall limit, so no single file gathers more lines than
        // could be told.
        result.more = SearchWordRows(
            *source, target.rows, kMaxFoundPlaces,
            [&](const WordPlace& place) {
                std::optional<FoundSpot> spot;
                if (s.disc) {
                    // Inside a TIM, the stride is the bytes of one row of the block, two per word,
                    // so a 16-word block gives 32. Outside a TIM it is 0.
                    const std::uint64_t stride =
                        place.tim ? 2 * static_cast<std::uint64_t>(place.tim->palette ? place.tim->tim.palette->w
                                                                                      : place.tim->tim.image.w)
                                  : 0;
                    spot = FoundSpot{s.entry.path, place.offset, stride};
                }
                // Lines are built here, on the worker thread; FindInPaths only passes them on.
                result.lines.push_back({prefix(place.offset) + ": " + PlaceText(place, target.rows, name), spot});
            },
            [&](std::uint64_t done, std::uint64_t) {
                // The callback gives a running total for this file. Only the rise since the last
                // call is added to the shared atomic counter, so both threads can add to it at
                // once.
                bytesDone += done - counted;
                counted = done;
                // The throw unwinds out of SearchWordRows into the catch below, leaving a failed
                // result that says "stopped".
                if (stop) throw Failure("stopped");
            });
    } catch (const std::exception& e) {
        result.failed = true;
        result.failure = e.what();
    }
    return result;
}

}  // namespace

FindReport FindInPaths(const std::vector<std::string>& paths, const FindTarget& target,
                       const std::function<void(const std::string&)>& line,
                       const std::function<void(const std::string&)>& failure,
                       const std::function<void(std::uint64_t done, std::uint64_t total)>& progress,
                       const std::function<void(const FoundSpot&)>& spot) {
    FindReport report;
    const std::vector<Searchable> searchables = ListSearchables(paths, report.failed, failure);
    // Sizes taken up front give the progress a total. A file whose size cannot be read counts as
    // 0.
    std::uint64_t total = 0;
    for (const Searchable& s : searchables) {
        std::error_code ec;
        const std::uintmax_t size = s.disc ? 0 : std::filesystem::file_size(std::filesystem::u8path(s.where), ec);
        total += s.disc ? DiscFileSource(*s.disc, s.entry).size() : ec ? 0 : size;
    }
    // The files are searched by two threads at once, each file whole by one
    // (a disc's many files, a folder's); what they find is told here, on
    // the caller's thread, file after file in order.
    std::atomic<std::uint64_t> bytesDone{0};
    auto tell = [&] {
        // The total shown never falls below the bytes done, so progress cannot pass its total when
        // sizes were unknown.
        if (progress) progress(bytesDone, std::max<std::uint64_t>(total, bytesDone));
    };
    RunInOrder<FileResult>(
        searchables.size(),
        [&](std::size_t i, const std::atomic<bool>& stop) { return SearchOne(searchables[i], target, bytesDone, stop); },
        [&](std::size_t, FileResult&& result) {
            tell();
            // A failed file is told, and the search goes on with the next file.
            if (result.failed) {
                report.failed = true;
                failure(result.failure);
                return true;
            }
            for (const FoundLine& found : result.lines) {
                // This is the overall cap. Once kMaxFoundPlaces lines are told, one more line
                // marks the report as having more and ends the search of the remaining files.
                if (report.places == kMaxFoundPlaces) {
                    report.more = true;
                    return false;
                }
                ++report.places;
                // Only hits inside a disc image's files carry a spot.
                if (spot && found.spot) spot(*found.spot);
                line(found.text);
            }
            // A file that reached its own limit also ends the search. The files and bytes counted
            // are only those of files told through to their end.
            report.more = result.more;
            ++report.files;
            report.bytes += result.size;
            return !report.more;
        },
        tell);
    return report;
}

std::string FindSummary(const FindReport& report, const FindTarget& target) {
    if (report.more)
        return "more places than these " + std::to_string(report.places) + ": a larger region tells them apart";
    // When places were told, no summary is needed.
    if (report.places > 0) return {};
    // The counts cover only the files searched without failure.
    return "not found: no file searched holds " + target.what + " (" + std::to_string(report.files) +
           (report.files == 1 ? " file, " : " files, ") + std::to_string(report.bytes) + " bytes)";
}

}  // namespace hueloft
