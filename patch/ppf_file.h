#pragma once

// PPF, the patch format players share for disc images: PPF 1.0, 2.0 and 3.0
// read, PPF 3.0 written. A patch is a header, then records (an offset in the
// image file, a length byte, the new bytes; in 3.0 with undo data the old
// bytes after them), then perhaps a file_id.diz text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "byte_io.h"
#include "failure.h"

namespace hueloft {

inline constexpr std::size_t kPpfDescriptionSize = 50;
inline constexpr std::size_t kPpfBlockCheckSize = 1024;
inline constexpr std::size_t kPpfMaxRecord = 255;
// Where the block check's bytes lie in the image a patch was made for: a BIN
// (image type 0) and a PrimoDVD GI (type 1).
inline constexpr std::uint64_t kPpfBlockCheckOffset = 0x9320;
inline constexpr std::uint64_t kPpfGiBlockCheckOffset = 0x80A0;

// A patch that cannot be read: one sentence naming the field, no path.
class PpfError : public Failure {
public:
    using Failure::Failure;
};

struct PpfHeader {
    int version = 3;          // 1, 2 or 3
    std::string description;  // its 50 bytes, trailing blanks and NULs dropped
    std::uint8_t imageType = 0;
    std::vector<std::uint8_t> blockCheck;    // 1024 bytes, or empty: none
    std::optional<std::uint32_t> imageSize;  // PPF 2.0: the image's size
    bool undo = false;                       // records carry the old bytes
    std::optional<std::string> fileIdDiz;
    std::uint64_t recordsBegin = 0;
    std::uint64_t recordsEnd = 0;
    std::uint64_t blockCheckOffset() const { return imageType == 1 ? kPpfGiBlockCheckOffset : kPpfBlockCheckOffset; }
};

// Reads and checks the header and the file_id.diz, in file order. Throws
// PpfError with one sentence.
PpfHeader ReadPpfHeader(ByteSource& patch);

struct PpfRecord {
    std::size_t number = 0;        // 1 for the first
    std::uint64_t at = 0;          // where it starts in the patch
    std::uint64_t offset = 0;      // where its bytes go in the image
    const std::uint8_t* bytes = nullptr;
    const std::uint8_t* old = nullptr;  // with undo data, else nullptr
    std::size_t size = 0;
};

// Walks the records in file order, reading the patch in pieces (memory
// stays flat). Each is checked before `visit` hears it: cut short, zero
// bytes long, or (with `imageSize`) reaching past the image's end is one
// sentence naming the record, thrown as PpfError.
void ForEachPpfRecord(ByteSource& patch, const PpfHeader& header, const std::function<void(const PpfRecord&)>& visit,
                      std::optional<std::uint64_t> imageSize = std::nullopt);

// Writes a PPF 3.0, with undo data unless told otherwise: the header, the block check when given
// (1024 bytes), the records, the file_id.diz when not empty. Changes come in
// ascending offsets; touching ones join into records of at most 255 bytes.
class PpfWriter {
public:
    // Throws PpfError for a description over 50 bytes or a block check that
    // is not 1024 bytes.
    PpfWriter(ByteSink& out, const std::string& description, const std::vector<std::uint8_t>& blockCheck,
              std::string fileIdDiz = {}, bool undo = true);
    void change(std::uint64_t offset, const std::uint8_t* fresh, const std::uint8_t* old, std::size_t n);
    // The last record and the file_id.diz.
    void finish();
    std::uint64_t records() const { return records_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    void flush();
    void put(const void* data, std::size_t n);

    ByteSink& out_;
    // Records gather here and go out in large writes: a patch of a whole
    // disc holds millions.
    std::vector<std::uint8_t> buffer_;
    std::string fileIdDiz_;
    bool undo_;
    std::uint64_t pendingOffset_ = 0;
    std::vector<std::uint8_t> fresh_, old_;
    std::uint64_t records_ = 0, bytes_ = 0;
};

// Each run of bytes that differ between `old` and `fresh` (n bytes lying at
// `offset`) to the writer.
void PutDifferences(PpfWriter& writer, std::uint64_t offset, const std::uint8_t* old, const std::uint8_t* fresh,
                    std::size_t n);

}  // namespace hueloft
