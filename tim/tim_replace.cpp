#include "tim_replace.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "disc_file.h"
#include "failure.h"
#include "iso9660.h"
#include "sector.h"
#include "tim_file.h"
#include "tim_files.h"

namespace hueloft {

namespace {

// What differs between the TIM in the file and the new one, or nothing.
std::string Mismatch(const Tim& old, const Tim& fresh) {
    if (old.mode != fresh.mode) return "is " + TimModeDescription(fresh.mode) + ", the TIM it replaces " + TimModeDescription(old.mode);
    auto size = [](const TimBlock& b) { return std::to_string(b.w) + " x " + std::to_string(b.h) + " words"; };
    if (old.palette.has_value() != fresh.palette.has_value())
        return std::string(fresh.palette ? "has" : "has no") + " palette block, the TIM it replaces " +
               (old.palette ? "has one" : "has none");
    const std::pair<const TimBlock*, const TimBlock*> blocks[] = {
        {old.palette ? &*old.palette : nullptr, fresh.palette ? &*fresh.palette : nullptr},
        {&old.image, &fresh.image}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [was, now] = blocks[i];
        if (!was) continue;
        const std::string block = i == 0 ? "a palette block" : "an image block";
        if (was->w != now->w || was->h != now->h)
            return "has " + block + " of " + size(*now) + ", the TIM it replaces " + size(*was);
        if (was->length() != now->length())
            return "has " + block + " length of " + std::to_string(now->length()) +
                   " bytes, the TIM it replaces " + std::to_string(was->length());
        // Equal lengths, but one file may end before the two bytes its length counts.
        if (was->extent() != now->extent())
            return "has " + block + " of " + std::to_string(now->extent()) + " bytes, the TIM it replaces " +
                   std::to_string(was->extent());
    }
    return {};
}

void Copy(ByteSource& from, std::uint64_t begin, std::uint64_t end, ByteSink& to, std::vector<std::uint8_t>& buffer,
          const std::string& path) {
    for (std::uint64_t at = begin; at < end;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        if (from.read(at, buffer.data(), n) != n) throw Failure(path + ": the file got shorter while it was copied");
        to.write(buffer.data(), n);
        at += n;
    }
}

}  // namespace

void ReplaceTimInFile(const std::string& path, std::uint64_t offset, const std::string& newTim) {
    const Tim fresh = ReadTimFile(newTim);
    // Opened as a plain file: the file is read and replaced whole, never a stream.
    auto opened = std::make_unique<FileSource>(path);
    FileSource& file = *opened;
    if (IsRawDiscImage(file, offset))
        throw Failure(path + ": is a raw disc image (2352-byte sectors with sync patterns and checksums); "
                             "give tim-replace the image as a disc (its .cue) and the TIM's place on it");
    Tim old;
    try {
        old = ReadTim(file, offset, false);
    } catch (const TimError& e) {
        throw Failure(path + ": no TIM at " + OffsetText(offset) + ": " + e.what());
    }
    if (const std::string why = Mismatch(old, fresh); !why.empty())
        throw Failure(newTim + ": " + why + " at " + OffsetText(offset) + " in " + path);

    MemorySink bytes;
    WriteTim(fresh, bytes);
    ReplacementFile out(path);
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    Copy(file, 0, offset, out, buffer, path);
    out.write(bytes.bytes().data(), bytes.bytes().size());
    Copy(file, offset + old.size(), file.size(), out, buffer, path);
    // Closed before the new file takes its name: some systems refuse to
    // replace a file that is open.
    opened.reset();
    out.commit();
}

Tim ReadTimOnDisc(DiscImage& disc, const DiscPlace& place) {
    DiscFileSource source(disc, place.file);
    try {
        return ReadTim(source, place.offset, true);
    } catch (const TimError& e) {
        throw Failure(disc.path() + ": no TIM at " + place.file.path + "+" + OffsetText(place.offset) + ": " + e.what());
    }
}

DiscWrite TimReplacementOnDisc(DiscImage& disc, const DiscPlace& place, const Tim& fresh, const std::string& freshName) {
    const Tim old = ReadTimOnDisc(disc, place);
    const std::string where = place.file.path + "+" + OffsetText(place.offset);
    if (const std::string why = Mismatch(old, fresh); !why.empty())
        throw Failure(freshName + ": " + why + " at " + where + " in " + disc.path());
    MemorySink bytes;
    WriteTim(fresh, bytes);
    return FileWrite(disc, place.file, place.offset, std::move(bytes.bytes()));
}

DiscTimReplaced ReplaceTimOnDisc(DiscImage& disc, const std::string& placeText, const std::string& newTim) {
    const Tim fresh = ReadTimFile(newTim);
    const DiscPlace place = FindDiscPlace(disc, ListDiscFiles(disc), placeText);
    const std::size_t sectors = PatchDiscImage(disc, {TimReplacementOnDisc(disc, place, fresh, newTim)});
    return {place.file.path + "+" + OffsetText(place.offset), sectors};
}

}  // namespace hueloft
