// Gapsnip: drops the null space in front of each block of a spaced file and
// keeps the blocks.

#include "block_spacing.h"
#include "platform.h"
#include "spaced_layout.h"

namespace {

// Null spaces are skipped by count alone, whatever bytes they hold. The stop
// test follows every chunk, in null spaces and blocks alike, so the run ends
// right after the last source byte wherever it falls.
bool SnipPass(hueloft::SpacingSource& source, hueloft::SpacingTarget& target, std::int64_t space) {
    hueloft::SpacedCursor at(space);
    for (;;) {
        const char* data;
        std::size_t length;
        if (!source.Next(at.left(), &data, &length)) return false;
        if (!at.inNullSpace() && !target.Write(data, length)) return false;
        at.advance(static_cast<std::int64_t>(length));
        if (source.Done()) return true;
    }
}

const hueloft::SpacingProgram kGapsnip = {
    "gapsnip",
    {
        "Gapsnip 1.0, Marrowgate! ",
        "Remove null space before each block. Usage:",
        "",
        "Gapsnip.exe source [desten [space]] ",
        "",
        "source - already spaced pvv file",
        "desten - target converted file (default like <source.any>)",
        "space - number of byte in each space block (default 1024)",
        "",
    },
    "Gapsnip 1.0     GO...",
    ".any",
    SnipPass,
};

}  // namespace

int main(int argc, char** argv) {
    hueloft::Utf8Argv args(argc, argv);
    return hueloft::RunSpacingProgram(kGapsnip, args.argc(), args.argv());
}
