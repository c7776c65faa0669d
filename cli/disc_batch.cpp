/*
 * Runs three disc commands: disc-ls lists an image's files, disc-replace overwrites one file's
 * bytes in place, and disc-get copies one file's bytes out. Each parses its arguments with CLI11,
 * opens the image through OpenDiscImage and finds the file among ListDiscFiles' entries.
 * UsageErrors thrown before the try block go to the dispatcher; any std::exception inside it
 * becomes one "hueloft: " line on err and status 1. disc-replace hands a single FileWrite to
 * PatchOutArguments::commit, which sends it into the image or into a PPF patch.
 */
#include <algorithm>
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "sector_patch.h"

namespace hueloft::cli {

std::unique_ptr<DiscImage> OpenDiscImage(const std::string& path, Console& console) {
    std::unique_ptr<DiscImage> disc = DiscImage::Open(path);
    // Opening can report a cut-short write that it undid; that line goes to err so that out
    // carries only the command's own results.
    if (!disc->undone().empty()) console.err << "hueloft: " << disc->undone() << "\n";
    return disc;
}

int RunDiscLs(const Arguments& args, Console& console) {
    CLI::App app{"", "disc-ls"};
    std::string image;
    app.add_option("IMAGE", image, "the disc image")->required();
    ParseArguments(app, args);
    try {
        const auto disc = OpenDiscImage(image, console);
        // One line per entry: its path, its first sector, its size as DiscFileSource measures it,
        // and the name of its sector layout.
        for (const DiscFileEntry& entry : ListDiscFiles(*disc))
            console.out << entry.path << ": sector " << entry.firstSector << ", "
                        << DiscFileSource(*disc, entry).size() << " bytes, " << LayoutOf(entry.form).name << "\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunDiscReplace(const Arguments& args, Console& console) {
    CLI::App app{"", "disc-replace"};
    std::string image, path, fresh;
    app.add_option("IMAGE", image, "the disc image")->required();
    app.add_option("PATH", path, "the file on the disc")->required();
    app.add_option("NEWFILE", fresh, "its new contents")->required();
    PatchOutArguments patch;
    patch.addTo(app);
    ParseArguments(app, args);
    // PATH names a file on the disc, so only IMAGE and NEWFILE could be mistaken for streams.
    if (image == "-" || fresh == "-") throw UsageError("'-' names no stream here");
    patch.finish(app);
    try {
        // This runs before the image is opened, so an existing OUT.ppf fails before any disc
        // sector is read.
        patch.refuseExisting();
        const auto disc = OpenDiscImage(image, console);
        const std::vector<DiscFileEntry> files = ListDiscFiles(*disc);
        // `file` refers into `files`, so `files` must stay alive while `file` is used.
        const DiscFileEntry& file = FindDiscFile(*disc, files, path);
        FileSource source(fresh);
        // The file keeps its sectors: the directory is not rewritten.
        if (source.size() > file.size)
            throw Failure(fresh + ": has " + std::to_string(source.size()) + " bytes, more than the " +
                          std::to_string(file.size) + " of " + file.path + " on " + image + "; nothing written");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.size()));
        if (source.read(0, bytes.data(), bytes.size()) != bytes.size())
            throw Failure(fresh + ": got shorter while it was read");
        // The size is kept here because `bytes` is moved into the write below.
        const std::size_t written = bytes.size();
        // Moved, never copied: the file may be hundreds of MB.
        std::vector<DiscWrite> writes;
        // Offset 0: the new contents start at the file's first byte.
        writes.push_back(FileWrite(*disc, file, 0, std::move(bytes)));
        const std::string done = patch.commit(*disc, writes);
        console.out << image << ": " << file.path << " now holds " << fresh << " " << done << "\n";
        // For example, a 600-byte NEWFILE over a 2048-byte file writes 600 bytes, and this warns
        // that the last 1448 bytes stay as they were.
        if (written < file.size)
            console.err << "hueloft: warning: " << fresh << " has " << written << " bytes, " << file.path << " "
                        << file.size << ": its last " << file.size - written
                        << " bytes and its size on the disc stay as they were\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunDiscGet(const Arguments& args, Console& console) {
    CLI::App app{"", "disc-get"};
    std::string image, path, out;
    app.add_option("IMAGE", image, "the disc image")->required();
    app.add_option("PATH", path, "the file on the disc")->required();
    app.add_option("OUT", out, "where its bytes go; - for standard output")->required();
    ParseArguments(app, args);
    if (image == "-") throw UsageError("'-' names no stream here for IMAGE");
    // With this set, OUT "-" becomes standard output; IMAGE was refused as "-" just above.
    SetDashMeansStandardStreams(true);  // OUT "-": standard output
    try {
        const auto disc = OpenDiscImage(image, console);
        const std::vector<DiscFileEntry> files = ListDiscFiles(*disc);
        const DiscFileEntry& file = FindDiscFile(*disc, files, path);
        DiscFileSource source(*disc, file);
        const std::unique_ptr<OutputFile> sink = CreateOutput(out);
        // In pieces: a video file may be hundreds of MB.
        std::vector<std::uint8_t> piece(std::size_t{1} << 20);
        // A 2.5 MiB file goes out in three pieces: 1 MiB, 1 MiB, then 0.5 MiB. A short read
        // throws, and then commit is never reached.
        for (std::uint64_t at = 0; at < source.size();) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), source.size() - at));
            if (source.read(at, piece.data(), n) != n) throw Failure(disc->dataPath() + ": got shorter while it was read");
            sink->write(piece.data(), n);
            at += n;
        }
        sink->commit();
        // The summary is printed only when OUT is a file, so standard output holds nothing but the
        // file's bytes.
        if (!IsStandardStreamName(out))
            console.out << image << ": " << file.path << " -> " << out << " (" << source.size() << " bytes)\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
