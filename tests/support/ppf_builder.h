#pragma once

// PPF patches built byte by byte from the format's developer notes, not by
// the code under test: "PPF10"/"PPF20"/"PPF30", the encoding method (0, 1,
// 2), 50 bytes of description padded with blanks; PPF 2.0 the image's size
// (4 bytes) and 1024 bytes from 0x9320; PPF 3.0 image type, block check
// flag, undo flag, a spare byte and (block check on) the 1024 bytes. Records
// are an offset (4 bytes, 8 in 3.0), a length byte, the new bytes (3.0 with
// undo: then the old ones). A file_id.diz is "@BEGIN_FILE_ID.DIZ", its
// text, "@END_FILE_ID.DIZ" and its length (4 bytes in 2.0, 2 in 3.0).

#include <cstdint>
#include <string>
#include <vector>

namespace hueloft::testing {

struct PpfRecordBytes {
    std::uint64_t offset;
    std::vector<std::uint8_t> fresh;
    std::vector<std::uint8_t> old;  // written with undo data only
    // The length byte as written; by default the size of `fresh`.
    int length = -1;
};

struct PpfLayout {
    int version = 3;
    std::string description;
    std::vector<std::uint8_t> blockCheck;  // empty: PPF 3.0 without it
    bool undo = false;
    std::uint32_t imageSize = 0;  // PPF 2.0
    std::vector<PpfRecordBytes> records;
    std::string diz;  // empty: none
};

inline void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> PpfBytes(const PpfLayout& p) {
    std::vector<std::uint8_t> out = {'P', 'P', 'F', static_cast<std::uint8_t>('0' + p.version), '0',
                                     static_cast<std::uint8_t>(p.version - 1)};
    std::string description = p.description;
    description.resize(50, ' ');
    out.insert(out.end(), description.begin(), description.end());
    if (p.version == 2) {
        PutLittle(out, p.imageSize, 4);
        out.insert(out.end(), p.blockCheck.begin(), p.blockCheck.end());
    } else if (p.version == 3) {
        out.insert(out.end(), {0, static_cast<std::uint8_t>(p.blockCheck.empty() ? 0 : 1),
                               static_cast<std::uint8_t>(p.undo ? 1 : 0), 0});
        out.insert(out.end(), p.blockCheck.begin(), p.blockCheck.end());
    }
    for (const PpfRecordBytes& r : p.records) {
        PutLittle(out, r.offset, p.version == 3 ? 8 : 4);
        out.push_back(static_cast<std::uint8_t>(r.length >= 0 ? r.length : static_cast<int>(r.fresh.size())));
        out.insert(out.end(), r.fresh.begin(), r.fresh.end());
        if (p.version == 3 && p.undo) out.insert(out.end(), r.old.begin(), r.old.end());
    }
    if (!p.diz.empty()) {
        const std::string begin = "@BEGIN_FILE_ID.DIZ", end = "@END_FILE_ID.DIZ";
        out.insert(out.end(), begin.begin(), begin.end());
        out.insert(out.end(), p.diz.begin(), p.diz.end());
        out.insert(out.end(), end.begin(), end.end());
        PutLittle(out, p.diz.size(), p.version == 2 ? 4 : 2);
    }
    return out;
}

}  // namespace hueloft::testing
