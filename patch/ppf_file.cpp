#include "ppf_file.h"

#include <algorithm>
#include <cstring>

#include "int_syntax.h"
#include "little_endian.h"

namespace hueloft {

namespace {

// Header sizes: magic, method, description; then per version.
constexpr std::size_t kCommonHeader = 5 + 1 + kPpfDescriptionSize;  // 56
constexpr std::size_t kV3Header = kCommonHeader + 4;                // 60
constexpr char kBeginDiz[] = "@BEGIN_FILE_ID.DIZ";
constexpr char kEndDiz[] = "@END_FILE_ID.DIZ";
constexpr std::size_t kBeginDizSize = sizeof kBeginDiz - 1;  // 18
constexpr std::size_t kEndDizSize = sizeof kEndDiz - 1;      // 16
// A file_id.diz is a few lines; PPF 2.0's 4-byte length could claim any size.
constexpr std::uint64_t kMaxDiz = 1 << 20;
// Records are read in pieces of this size (a record is at most 8 + 1 + 2 x 255).
constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Reads `n` bytes at `at`, or fails with the sentence `what` makes.
template <class What>
void Need(ByteSource& source, std::uint64_t at, void* out, std::size_t n, What&& what) {
    if (at > source.size() || source.size() - at < n || source.read(at, out, n) != n) throw PpfError(what());
}

void ReadDiz(ByteSource& source, PpfHeader& header, std::uint64_t headerEnd) {
    const std::size_t lengthSize = header.version == 2 ? 4 : 2;
    const std::uint64_t size = source.size();
    const std::uint64_t tail = kEndDizSize + lengthSize;
    if (header.version == 1 || size - headerEnd < tail) return;
    std::uint8_t end[kEndDizSize + 4];
    Need(source, size - tail, end, tail, [] { return "could not be read whole"; });
    if (std::memcmp(end, kEndDiz, kEndDizSize) != 0) return;
    const std::uint64_t length = lengthSize == 4 ? Le32(end + kEndDizSize) : Le16(end + kEndDizSize);
    const std::uint64_t whole = kBeginDizSize + length + tail;
    if (length > kMaxDiz) throw PpfError("file_id.diz length " + std::to_string(length) + " is over 1 MiB");
    if (size - headerEnd < whole)
        throw PpfError("file_id.diz length " + std::to_string(length) + " reaches back past the header (" +
                       Bytes(size - headerEnd - tail) + " lie before its end mark)");
    std::string text(kBeginDizSize + static_cast<std::size_t>(length), '\0');
    Need(source, size - whole, text.data(), text.size(), [] { return "could not be read whole"; });
    if (text.compare(0, kBeginDizSize, kBeginDiz) != 0)
        throw PpfError("file_id.diz has no @BEGIN_FILE_ID.DIZ where its length (" + std::to_string(length) +
                       ") puts it, at byte " + OffsetText(size - whole));
    header.fileIdDiz = text.substr(kBeginDizSize);
    header.recordsEnd = size - whole;
}

}  // namespace

PpfHeader ReadPpfHeader(ByteSource& source) {
    PpfHeader header;
    std::uint8_t head[kV3Header] = {};
    const std::uint64_t size = source.size();
    const std::size_t got = size < 5 ? 0 : source.read(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(size, kV3Header)));
    if (got < 5 || std::memcmp(head, "PPF", 3) != 0 || head[4] != '0' || head[3] < '1' || head[3] > '3')
        throw PpfError("is no PPF patch (it does not start with PPF10, PPF20 or PPF30)");
    header.version = head[3] - '0';
    const std::string magic(reinterpret_cast<const char*>(head), 5);
    if (got < kCommonHeader) throw PpfError("ends inside its header (" + magic + ": 56 bytes and more)");
    if (head[5] != header.version - 1)
        throw PpfError("encoding method " + std::to_string(head[5]) + " does not match " + magic + " (" +
                       std::to_string(header.version - 1) + ")");
    std::string description(reinterpret_cast<const char*>(head + 6), kPpfDescriptionSize);
    const std::size_t last = description.find_last_not_of(std::string(" \0", 2));
    header.description = last == std::string::npos ? std::string() : description.substr(0, last + 1);
    std::uint64_t at = kCommonHeader;
    if (header.version == 2) {
        std::uint8_t imageSize[4];
        Need(source, at, imageSize, 4, [] { return "ends inside its header (PPF20: the image's size at byte 56)"; });
        header.imageSize = Le32(imageSize);
        at += 4;
        header.blockCheck.resize(kPpfBlockCheckSize);
        Need(source, at, header.blockCheck.data(), kPpfBlockCheckSize,
             [] { return "ends inside its block check (1024 bytes from byte 60)"; });
        at += kPpfBlockCheckSize;
    } else if (header.version == 3) {
        if (got < kV3Header) throw PpfError("ends inside its header (PPF30: 60 bytes)");
        header.imageType = head[56];
        if (header.imageType > 1)
            throw PpfError("image type " + std::to_string(header.imageType) + " is neither 0 (BIN) nor 1 (GI)");
        if (head[57] > 1) throw PpfError("block check flag " + std::to_string(head[57]) + " is neither 0 nor 1");
        if (head[58] > 1) throw PpfError("undo data flag " + std::to_string(head[58]) + " is neither 0 nor 1");
        header.undo = head[58] == 1;
        at = kV3Header;
        if (head[57] == 1) {
            header.blockCheck.resize(kPpfBlockCheckSize);
            Need(source, at, header.blockCheck.data(), kPpfBlockCheckSize,
                 [] { return "ends inside its block check (1024 bytes from byte 60)"; });
            at += kPpfBlockCheckSize;
        }
    }
    header.recordsBegin = at;
    header.recordsEnd = size;
    ReadDiz(source, header, at);
    return header;
}

void ForEachPpfRecord(ByteSource& source, const PpfHeader& header, const std::function<void(const PpfRecord&)>& visit,
                      std::optional<std::uint64_t> imageSize) {
    const std::size_t offsetSize = header.version == 3 ? 8 : 4;
    const std::uint64_t end = header.recordsEnd;
    std::vector<std::uint8_t> piece(kPiece + offsetSize + 1 + 2 * kPpfMaxRecord);
    std::uint64_t pieceAt = header.recordsBegin;
    std::size_t pieceSize = 0;
    // The `n` bytes at `at` (checked to lie before `end`), from the piece read
    // last or from a new one read from `at` on.
    auto bytesAt = [&](std::uint64_t at, std::size_t n) -> const std::uint8_t* {
        if (at < pieceAt || at + n > pieceAt + pieceSize) {
            pieceAt = at;
            pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
            if (source.read(at, piece.data(), pieceSize) != pieceSize) throw PpfError("got shorter while it was read");
        }
        return piece.data() + (at - pieceAt);
    };
    PpfRecord record;
    for (std::uint64_t at = header.recordsBegin; at < end;) {
        ++record.number;
        record.at = at;
        const std::string which = "record " + std::to_string(record.number) + " (at byte " + OffsetText(at) + ")";
        if (end - at < offsetSize + 1)
            throw PpfError(which + " is cut short: " + Bytes(end - at) + " left of its " +
                           std::to_string(offsetSize + 1) + "-byte offset and length");
        const std::uint8_t* head = bytesAt(at, offsetSize + 1);
        record.offset = offsetSize == 8 ? Le64(head) : Le32(head);
        record.size = head[offsetSize];
        if (record.size == 0) throw PpfError(which + " changes 0 bytes");
        const std::size_t body = record.size * (header.undo ? 2 : 1);
        if (end - at - offsetSize - 1 < body)
            throw PpfError(which + " is cut short: it holds " + std::to_string(record.size) + " bytes" +
                           (header.undo ? " and as many old ones" : "") + ", " + Bytes(end - at - offsetSize - 1) +
                           " are left");
        if (imageSize && (record.offset > *imageSize || *imageSize - record.offset < record.size))
            throw PpfError(which + " changes " + Bytes(record.size) + " at " + OffsetText(record.offset) +
                           ", past the end of the image (" + Bytes(*imageSize) + ")");
        const std::uint8_t* data = bytesAt(at, offsetSize + 1 + body) + offsetSize + 1;
        record.bytes = data;
        record.old = header.undo ? data + record.size : nullptr;
        visit(record);
        at += offsetSize + 1 + body;
    }
}

PpfWriter::PpfWriter(ByteSink& out, const std::string& description, const std::vector<std::uint8_t>& blockCheck,
                     std::string fileIdDiz, bool undo)
    : out_(out), fileIdDiz_(std::move(fileIdDiz)), undo_(undo) {
    if (description.size() > kPpfDescriptionSize)
        throw PpfError("the description has " + std::to_string(description.size()) + " bytes, over 50");
    if (!blockCheck.empty() && blockCheck.size() != kPpfBlockCheckSize)
        throw PpfError("the block check has " + std::to_string(blockCheck.size()) + " bytes, not 1024");
    if (fileIdDiz_.size() > 0xFFFF) throw PpfError("the file_id.diz has " + Bytes(fileIdDiz_.size()) + ", over 65535");
    std::uint8_t head[kV3Header];
    std::memcpy(head, "PPF30", 5);
    head[5] = 2;
    // Blank-padded, as the format's own tools write it.
    std::memset(head + 6, ' ', kPpfDescriptionSize);
    std::memcpy(head + 6, description.data(), description.size());
    head[56] = 0;  // BIN
    head[57] = blockCheck.empty() ? 0 : 1;
    head[58] = undo_ ? 1 : 0;
    head[59] = 0;
    put(head, sizeof head);
    if (!blockCheck.empty()) put(blockCheck.data(), blockCheck.size());
    fresh_.reserve(kPpfMaxRecord);
    old_.reserve(kPpfMaxRecord);
}

void PpfWriter::put(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    if (buffer_.size() >= kPiece) {
        out_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void PpfWriter::flush() {
    if (fresh_.empty()) return;
    std::uint8_t head[9];
    PutLe64(head, pendingOffset_);
    head[8] = static_cast<std::uint8_t>(fresh_.size());
    put(head, sizeof head);
    put(fresh_.data(), fresh_.size());
    if (undo_) put(old_.data(), old_.size());
    ++records_;
    bytes_ += fresh_.size();
    fresh_.clear();
    old_.clear();
}

void PpfWriter::change(std::uint64_t offset, const std::uint8_t* fresh, const std::uint8_t* old, std::size_t n) {
    while (n > 0) {
        if (fresh_.size() == kPpfMaxRecord || (!fresh_.empty() && offset != pendingOffset_ + fresh_.size())) flush();
        if (fresh_.empty()) pendingOffset_ = offset;
        const std::size_t take = std::min(n, kPpfMaxRecord - fresh_.size());
        fresh_.insert(fresh_.end(), fresh, fresh + take);
        old_.insert(old_.end(), old, old + take);
        offset += take;
        fresh += take;
        old += take;
        n -= take;
    }
}

void PpfWriter::finish() {
    flush();
    if (!fileIdDiz_.empty()) {
        std::uint8_t length[2];
        PutLe16(length, static_cast<std::uint32_t>(fileIdDiz_.size()));
        put(kBeginDiz, kBeginDizSize);
        put(fileIdDiz_.data(), fileIdDiz_.size());
        put(kEndDiz, kEndDizSize);
        put(length, sizeof length);
    }
    out_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void PutDifferences(PpfWriter& writer, std::uint64_t offset, const std::uint8_t* old, const std::uint8_t* fresh,
                    std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // Equal bytes are passed over a page, then eight, at a time.
        while (i + 4096 <= n && std::memcmp(old + i, fresh + i, 4096) == 0) i += 4096;
        while (i + 8 <= n && std::memcmp(old + i, fresh + i, 8) == 0) i += 8;
        while (i < n && old[i] == fresh[i]) ++i;
        const std::size_t begin = i;
        while (i < n && old[i] != fresh[i]) ++i;
        if (i > begin) writer.change(offset + begin, fresh + begin, old + begin, i - begin);
    }
}

}  // namespace hueloft
