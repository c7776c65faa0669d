/*
 * Implements the PPF commands ppf-apply, ppf-make and ppf-info, and the --ppf output options that
 * other commands share through PatchOutArguments. Each Run function builds its own CLI11 parser
 * and refuses "-" as a path, since nothing here reads or writes a stream. It then does its work
 * inside a try block that turns any std::exception into a "hueloft: " line on the error stream and
 * exit code 1. Parse and usage errors are thrown before that block, so they reach the caller
 * instead. PatchOutArguments expects addTo, then parsing, then finish before out or commit, so
 * that bad option combinations are refused first.
 */
#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "disc_change_out.h"
#include "disc_file.h"
#include "disc_image.h"
#include "failure.h"
#include "int_syntax.h"
#include "iso9660.h"
#include "platform.h"
#include "ppf_file.h"
#include "ppf_image.h"
#include "progress_line.h"
#include "sector_patch.h"

namespace hueloft::cli {

namespace {

// Picks the word by the count: Count(1, "byte", "bytes") gives "1 byte", while 0 and every other
// count take the plural.
std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The length is the string's size in bytes, not characters, so a multi-byte UTF-8 description
// reaches the limit with fewer letters.
void CheckDescription(const std::string& description) {
    if (description.size() > kPpfDescriptionSize)
        throw UsageError("--description takes at most 50 bytes, not " + std::to_string(description.size()));
}

// Refuses only when force is off and KindAt finds something at the path; with force the writer is
// left to replace it.
void RefuseExisting(const std::string& path, bool force) {
    if (!force && KindAt(path))
        throw Failure(path + ": exists already; --force replaces it");
}

}  // namespace

void PatchOutArguments::addTo(CLI::App& app) {
    app.add_option("--ppf", ppf, "write a PPF patch instead of into the image");
    app.add_option("--description", description, "the patch's description, at most 50 bytes");
    app.add_flag("--force", force, "replace an existing patch");
    app.add_flag("--no-undo", noUndo, "leave the old bytes out of the records");
}

// Runs after parsing. A --ppf given empty or as "-" is refused. --description, --force and
// --no-undo only shape a patch, so they are refused without --ppf. The description is checked in
// every case, and with no --ppf it is empty and passes.
void PatchOutArguments::finish(const CLI::App& app) const {
    if (app.count("--ppf") && (ppf.empty() || ppf == "-")) throw UsageError("--ppf needs a file name");
    if (!app.count("--ppf") && (app.count("--description") || force || noUndo))
        throw UsageError("--description, --force and --no-undo go with --ppf OUT.ppf");
    CheckDescription(description);
}

// Meant to run before any work, so an existing patch stops the command early; with no --ppf
// nothing is checked.
void PatchOutArguments::refuseExisting() const {
    if (!ppf.empty()) RefuseExisting(ppf, force);
}

// The third field says whether old bytes are kept, so it is the negation of noUndo.
DiscChangeOut PatchOutArguments::out() const { return {ppf, description, !noUndo}; }

// Passes the collected writes, together with the settings from out(), to WriteDiscChange and
// returns whatever text it gives back.
std::string PatchOutArguments::commit(DiscImage& disc, const std::vector<DiscWrite>& writes) const {
    return WriteDiscChange(disc, writes, out());
}

int RunPpfApply(const Arguments& args, Console& console) {
    CLI::App app{"", "ppf-apply"};
    std::string image, patch;
    bool undo = false;
    app.add_option("IMAGE", image, "the disc image")->required();
    app.add_option("PATCH", patch, "the PPF patch")->required();
    app.add_flag("--undo", undo, "write the patch's old bytes back");
    ParseArguments(app, args);
    // Checked after parsing and before anything is opened, so this is a usage error rather than a
    // failure.
    if (image == "-" || patch == "-") throw UsageError("'-' names no stream here");
    try {
        const auto disc = OpenDiscImage(image, console);
        // A CHD is never changed: its patch is applied where it is read.
        if (!disc->inPlaceRefusal().empty())
            throw Failure(image + ": is a CHD image, which Hueloft does not change in place: lay the patch beside it "
                                  "for the emulator to apply, or apply it to the image the CHD was made from");
        // ApplyPpf works on the image's data file at its sector size; with undo it writes the
        // patch's old bytes back. Each warning goes to the error stream and does not end the
        // command.
        const PpfApplied done = ApplyPpf(disc->dataPath(), disc->sectorSize(), patch, undo, [&](const std::string& text) {
            console.err << "hueloft: warning: " << text << "\n";
        });
        console.out << image << ": " << patch << (undo ? " taken out (" : " applied (")
                    << Count(done.records, "record", "records") << ", " << Count(done.bytes, "byte", "bytes") << ", "
                    << Count(done.blocks, "sector", "sectors") << " written)\n";
    } catch (const std::exception& e) {
        // Every failure ends here, including the CHD refusal above, and gives exit code 1.
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunPpfMake(const Arguments& args, Console& console) {
    CLI::App app{"", "ppf-make"};
    std::string original, changed, out, description;
    bool force = false, noUndo = false;
    app.add_option("ORIGINAL", original, "the image as it was")->required();
    app.add_option("CHANGED", changed, "the image as it is to become")->required();
    app.add_option("OUT", out, "the patch to write")->required();
    app.add_option("--description", description, "the patch's description, at most 50 bytes");
    app.add_flag("--force", force, "replace an existing patch");
    app.add_flag("--no-undo", noUndo, "leave the old bytes out of the records");
    ParseArguments(app, args);
    if (original == "-" || changed == "-" || out == "-") throw UsageError("'-' names no stream here");
    // Checked before the try, so an over-long description is a usage error and not a failure.
    CheckDescription(description);
    try {
        // Checked before the comparison, so an existing OUT stops the command before a long scan.
        RefuseExisting(out, force);
        // Goes to the error stream, and update prints nothing unless errIsTerminal is set; its
        // destructor wipes the line if MakePpf throws.
        ProgressLine progress(console.err, console.errIsTerminal, "comparing");
        const PpfWritten made = MakePpf(original, changed, out, description, !noUndo,
                                        [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
        // Wiped before the summary, so the progress text does not stay in front of it on the
        // terminal.
        progress.wipe();
        console.out << out << ": " << Count(made.records, "record", "records") << ", "
                    << Count(made.bytes, "byte", "bytes") << " changed\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int RunPpfInfo(const Arguments& args, Console& console) {
    CLI::App app{"", "ppf-info"};
    std::string patchPath, image;
    app.add_option("PATCH", patchPath, "the PPF patch")->required();
    app.add_option("--disc", image, "name the places of this disc image the records change");
    ParseArguments(app, args);
    if (patchPath == "-" || image == "-") throw UsageError("'-' names no stream here");
    try {
        FileSource patch(patchPath);
        PpfHeader header;
        try {
            // A PpfError is rethrown as a Failure that starts with the patch path.
            header = ReadPpfHeader(patch);
        } catch (const PpfError& e) {
            throw Failure(patchPath + ": " + e.what());
        }
        // Every record is counted. Offsets and sizes are kept only with --disc, which is the only
        // place they are used.
        std::uint64_t records = 0, bytes = 0;
        std::vector<std::pair<std::uint64_t, std::size_t>> changes;
        // Whether --disc was given is taken from the parser, not from whether image is empty.
        const bool places = app.count("--disc") > 0;
        try {
            ForEachPpfRecord(patch, header, [&](const PpfRecord& r) {
                ++records;
                bytes += r.size;
                if (places) changes.emplace_back(r.offset, r.size);
            });
        } catch (const PpfError& e) {
            throw Failure(patchPath + ": " + e.what());
        }
        std::ostream& out = console.out;
        out << patchPath << ": PPF " << header.version << ".0\n";
        out << "description: " << header.description << "\n";
        // Printed only when the header carries a size.
        if (header.imageSize) out << "image size: " << Count(*header.imageSize, "byte", "bytes") << "\n";
        if (header.blockCheck.empty())
            out << "block check: no\n";
        else
            out << "block check: yes (the 1024 bytes at " << OffsetText(header.blockCheckOffset()) << " of the image)\n";
        out << "undo data: " << (header.undo ? "yes" : "no") << "\n";
        out << "records: " << records << ", bytes changed: " << bytes << "\n";
        // The file_id.diz text gets a final newline when it lacks one; empty text gets none.
        if (header.fileIdDiz) out << "file_id.diz:\n" << *header.fileIdDiz << (header.fileIdDiz->empty() || header.fileIdDiz->back() == '\n' ? "" : "\n");
        if (places) {
            // Opened after the header summary is printed, so a disc that fails to open still
            // leaves that summary on standard output.
            const auto disc = OpenDiscImage(image, console);
            if (!header.blockCheck.empty()) {
                FileSource data(disc->dataPath());
                // Compares the check block read from the disc's data file with the one stored in
                // the patch.
                out << "block check: " << (BlockCheckOf(data) == header.blockCheck ? "matches " : "differs from ")
                    << disc->dataPath() << "\n";
            }
            const DiscPlaceNames names(*disc, ListDiscFiles(*disc));
            for (const auto& [offset, size] : changes) {
                // Names the first and last byte of each record: offset 100 with size 4 names the
                // places of bytes 100 and 103.
                const std::string first = names.name(offset), last = names.name(offset + size - 1);
                // A record that runs on into another file or part of a sector names both ends.
                const bool oneFile = first.substr(0, first.find(" + ")) == last.substr(0, last.find(" + ")) &&
                                     first.find(" + ") != std::string::npos;
                out << OffsetText(offset) << ", " << Count(size, "byte", "bytes") << ": " << first
                    << (oneFile || first == last ? "" : " to " + last) << "\n";
            }
        }
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
