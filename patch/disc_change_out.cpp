#include "disc_change_out.h"

#include "ppf_image.h"

namespace hueloft {

namespace {

std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string WriteDiscChange(DiscImage& disc, const std::vector<DiscWrite>& writes, const DiscChangeOut& out) {
    const DiscChanges changes = ChangesOfWrites(disc, writes);
    if (out.ppf.empty()) {
        const std::size_t sectors = CommitDiscChanges(changes);
        return "(" + Count(sectors, "sector", "sectors") + " written)";
    }
    // A patch holds offsets in the first FILE's data: a change elsewhere is refused.
    const PpfWritten written = WritePpfOfChanges(FirstFileChanges(disc, changes), out.ppf, out.description, out.undo);
    return "into " + out.ppf + " (" + Count(written.records, "record", "records") + ", " +
           Count(written.bytes, "byte", "bytes") + "); the image is unchanged";
}

}  // namespace hueloft
