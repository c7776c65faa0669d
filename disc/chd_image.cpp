/*
 * Reads a version 5 CHD of a CD as a flat image of the sectors of its first track and the
 * following tracks of the same sector size, laid out one after another as a cue/bin would. The
 * constructor parses the header, the metadata's track list and the hunk map once, failing with a
 * sentence that names the file. After that, read() maps image offsets to sectors, sectors to CHD
 * frames through the runs, and frames to hunks. Hunks are unpacked in batches by fill into a
 * 32-slot cache evicted least recently used, with two CodecStates so two threads can share a
 * batch. One mutex guards the cache and decoders, so reads run one at a time.
 */
#include "chd_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "chd_codecs.h"
#include "failure.h"
#include "sector.h"

namespace hueloft {

namespace {

using chd::kFrameSize;

constexpr char kMagic[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr std::size_t kHeaderSize = 124;
constexpr std::uint32_t kVersion = 5;
// More frames than any CD holds (99 minutes is 445,500): bounds the map.
constexpr std::uint64_t kMaxFrames = 1000000;
// chdman makes 8 frames a hunk; anything up to this is taken (the kept
// hunks stay within 32 MiB).
constexpr std::uint32_t kMaxHunkBytes = 1u << 20;
// Bytes before the packed map's bit stream, and before each metadata entry's text.
constexpr std::size_t kMapHeaderSize = 16;
constexpr std::size_t kMetaHeaderSize = 16;
// Caps the metadata list so one that loops back on itself fails instead of running forever;
// kMaxMetadataBytes caps one track entry's text.
constexpr int kMaxMetadata = 4096;
constexpr std::uint32_t kMaxMetadataBytes = 1u << 16;
// Hunks kept unpacked, and the most unpacked at once for one read.
constexpr std::size_t kCacheHunks = 32;
// A batch of at most half the cache leaves slots outside it for slotFor to take.
constexpr std::size_t kBatchHunks = 16;

// Big-endian integer of 1 to 8 bytes: bytes 01 02 read 258.
std::uint64_t Be(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The same packing as chd_codecs.cpp's Tag, here for metadata tags.
constexpr std::uint32_t Tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

// CRC-16 of polynomial 0x1021, highest bit first, starting at 0xFFFF, not
// inverted: what the map and each hunk carry.
class Crc16 {
public:
    // Entry i is the CRC of byte i alone, run through eight steps of the polynomial.
    Crc16() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t crc = i << 8;
            for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x8000) ? 0x1021 : 0);
            table_[i] = static_cast<std::uint16_t>(crc);
        }
    }
    // Takes a running crc so a value is built over pieces: the map starts at 0xFFFF and adds one
    // 12-byte row per hunk.
    std::uint16_t add(std::uint16_t crc, const std::uint8_t* data, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i)
            crc = static_cast<std::uint16_t>(crc << 8 ^ table_[(crc >> 8) ^ data[i]]);
        return crc;
    }

private:
    std::array<std::uint16_t, 256> table_{};
};

// Built once on first use and shared; a function-local static is initialised once even when fill's
// two threads reach it together.
const Crc16& Crc() {
    static const Crc16 crc;
    return crc;
}

// The map's bits, highest first. A read past the end is a map cut short.
class BitReader {
public:
    // bits_ is held in 64 bits so size x 8 cannot overflow.
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(std::uint64_t{size} * 8) {}
    // Bits past the end read as 0, so decode can peek 8 bits when fewer remain; only skip fails,
    // and only when the bits actually used pass the end.
    std::uint32_t peek(int n) const {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t at = pos_ + i;
            const std::uint32_t bit = at < bits_ ? (data_[at >> 3] >> (7 - (at & 7))) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    }
    void skip(int n) {
        if (pos_ + n > bits_) throw Failure("its map ends before the hunks it describes");
        pos_ += n;
    }
    std::uint32_t read(int n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t bits_;
    std::uint64_t pos_ = 0;
};

// The map's Huffman code of 16 symbols, at most 8 bits each: the lengths
// are stored (runs of one length shortened), the codes given longest first.
class MapHuffman {
public:
    // Reads 16 lengths as 4-bit values. A 1 is an escape: if the next nibble is 1 too, it is one
    // length of 1; otherwise that nibble is a length repeated (the nibble after it + 3) times, so
    // 1, 0, 2 gives five symbols of length 0.
    explicit MapHuffman(BitReader& bits) {
        std::array<int, 16> lengths{};
        for (std::size_t symbol = 0; symbol < lengths.size();) {
            int length = static_cast<int>(bits.read(4));
            int count = 1;
            if (length == 1) {
                length = static_cast<int>(bits.read(4));
                if (length != 1) count = static_cast<int>(bits.read(4)) + 3;
            }
            if (length > 8 || symbol + count > lengths.size()) throw Failure("its map's code table does not parse");
            for (int i = 0; i < count; ++i) lengths[symbol++] = length;
        }
        // Canonical codes, longest first: at each length, the codes so far plus that length's
        // count must pair up, and halving the sum gives the first code of the next shorter length.
        // With all 16 symbols of length 4, they take codes 0 to 15.
        std::array<std::uint32_t, 9> start{};
        std::array<std::uint32_t, 9> histogram{};
        for (int length : lengths) ++histogram[length];
        std::uint32_t code = 0;
        for (int length = 8; length > 0; --length) {
            const std::uint32_t sum = code + histogram[length];
            if (length != 1 && sum % 2 != 0) throw Failure("its map's code table does not parse");
            start[length] = code;
            code = sum >> 1;
        }
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int length = lengths[symbol];
            if (length == 0) continue;
            // Each code fills the 2^(8 - length) entries whose top bits match it, so one 8-bit
            // peek finds the symbol and its length; the bound check catches code sets that overrun
            // 256 entries.
            const std::uint32_t first = start[length]++ << (8 - length);
            const std::uint32_t count = 1u << (8 - length);
            if (first + count > lookup_.size()) throw Failure("its map's code table does not parse");
            for (std::uint32_t i = 0; i < count; ++i)
                lookup_[first + i] = static_cast<std::uint8_t>(symbol << 4 | length);
        }
    }
    // An entry of 0 is a bit pattern no code starts with.
    int decode(BitReader& bits) const {
        const std::uint8_t entry = lookup_[bits.peek(8)];
        if ((entry & 15) == 0) throw Failure("its map holds a code its table lacks");
        bits.skip(entry & 15);
        return entry >> 4;
    }

private:
    std::array<std::uint8_t, 256> lookup_{};  // symbol << 4 | length; 0: no code
};

// The kinds a map names; the ones after Parent only shorten the map.
enum Kind : std::uint8_t {
    // Kinds 0 to 3 index the header's four codecs.
    kCodec0 = 0,
    kCodec3 = 3,
    kStored = 4,
    kSelf = 5,
    kParent = 6,
    kRunSmall = 7,
    kRunLarge = 8,
    kSelfLast = 9,
    kSelfNext = 10,
    kParentSame = 11,
    kParentLast = 12,
    kParentNext = 13,
    kZero = 0xFF,  // an uncompressed CHD's hunk never written
};

// One map entry. length and crc are set only for hunks stored in the file; for kParent, offset is
// a unit of the parent.
struct Hunk {
    std::uint64_t offset = 0;  // in the file; for a copy, the hunk copied
    std::uint32_t length = 0;
    std::uint16_t crc = 0;
    std::uint8_t kind = kZero;
};

struct Track {
    int number = 0;
    std::string type;
    std::uint64_t frames = 0;
    std::uint64_t pregap = 0;  // frames the CHD holds before INDEX 01
};

// "KEY:VALUE KEY:VALUE ..." of a CHT2 (or the older CHTR) entry.
std::string Field(const std::string& text, const std::string& key) {
    // A key counts only at the start or after a space, so TYPE skips the TYPE: inside PGTYPE:. The
    // value runs to the next space or the end: in "TRACK:1 TYPE:MODE1_RAW", TYPE gives
    // "MODE1_RAW"; a missing key gives an empty string.
    std::size_t at = 0;
    while ((at = text.find(key + ":", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ' ') {
            const std::size_t from = at + key.size() + 1;
            return text.substr(from, text.find(' ', from) - from);
        }
        at += key.size();
    }
    return {};
}

bool Number(const std::string& text, std::uint64_t& value) {
    // Digits only and at most 9 of them, so the value stays below 10^9 and cannot overflow; empty
    // text fails.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

struct TypeOfTrack {
    const char* name;
    std::size_t sectorSize;  // 0: holds no data Hueloft reads
};

// Track types as chdman names them, and the sector each holds.
const TypeOfTrack kTrackTypes[] = {
    {"MODE1_RAW", kRawSectorSize}, {"MODE2_RAW", kRawSectorSize}, {"MODE1", kPlainSectorSize},
    {"MODE2_FORM1", kPlainSectorSize}, {"MODE2", 0}, {"MODE2_FORM2", 0}, {"MODE2_FORM_MIX", 0}, {"AUDIO", 0},
};

std::size_t SectorSizeOf(const std::string& type) {
    // AUDIO counts as raw-sized here though the table gives it 0, so audio tracks can join a run
    // after a raw data track; the first track's size is looked up in the table directly.
    if (type == "AUDIO") return kRawSectorSize;
    for (const TypeOfTrack& t : kTrackTypes)
        if (type == t.name) return t.sectorSize;
    return 0;
}

// chdman pads each track to a whole number of 4 frames.
constexpr std::uint64_t kTrackPadding = 4;

// Tracks as the extracted .bin lays them out one after another, each from
// its frame in the CHD: the image offsets of a cue/bin.
struct Run {
    std::uint64_t firstSector;  // in the image
    std::uint64_t firstFrame;   // in the CHD
    std::uint64_t frames;
    bool audio;                 // stored big-endian: its byte pairs are turned
};

}  // namespace

// Everything ChdImage needs: header fields, map, first track and its runs, filled once by
// readHeader, then the cache and decoder states that read() uses under mutex.
struct ChdImage::Reader {
    std::string name;
    std::unique_ptr<ByteSource> file;
    std::uint64_t fileSize = 0;
    // The header's four codec tags; map kinds 0 to 3 index this array, and codecs[0] of 0 marks an
    // uncompressed CHD.
    std::uint32_t codecs[4] = {};
    std::uint64_t logicalBytes = 0;
    std::uint32_t hunkBytes = 0;
    std::vector<Hunk> map;
    Track track;
    std::size_t sectorSize = 0;
    std::vector<Run> runs;
    // Image sectors over all runs; size() is this times sectorSize.
    std::uint64_t sectors = 0;

    std::mutex mutex;
    // One decoder state for each of fill's two threads.
    chd::CodecState states[2];
    struct Slot {
        std::uint32_t hunk = 0;
        bool full = false;
        // clock value at the last use; the smallest among full slots outside a read's range is
        // evicted first.
        std::uint64_t used = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::array<Slot, kCacheHunks> cache;
    std::uint64_t clock = 0;

    // Prefixes the file name; readPackedMap tells its own failures from inner ones by this prefix.
    [[noreturn]] void fail(const std::string& why) const { throw Failure(name + ": " + why); }

    void readFile(std::uint64_t offset, void* dst, std::size_t n, const char* what) {
        // Checks the range without forming offset + n, so a huge header value cannot wrap; a short
        // read after it means the file shrank.
        if (offset > fileSize || n > fileSize - offset)
            fail(std::string(what) + " reaches past the end of the file (" + std::to_string(fileSize) +
                 " bytes): it is cut short or its header lies");
        if (file->read(offset, dst, n) != n) fail("got shorter while it was read");
    }

    void readHeader() {
        std::uint8_t h[kHeaderSize];
        // The magic is checked before the length, so any file not starting with it is reported as
        // no CHD, short or not.
        if (fileSize < sizeof kMagic || file->read(0, h, sizeof kMagic) != sizeof kMagic ||
            std::memcmp(h, kMagic, sizeof kMagic) != 0)
            fail("is no CHD image (it does not start with \"MComprHD\")");
        if (fileSize < kHeaderSize) fail("is cut short inside its CHD header (" + std::to_string(fileSize) + " bytes)");
        readFile(0, h, kHeaderSize, "the header");
        // Fields at fixed big-endian offsets: header length 8, version 12, four codec tags from
        // 16, logical bytes 32, map 40, metadata 48, hunk and unit sizes 56 and 60.
        const std::uint32_t version = static_cast<std::uint32_t>(Be(h + 12, 4));
        if (version != kVersion)
            fail("is a CHD of version " + std::to_string(version) +
                 "; Hueloft reads version 5 ('chdman copy' writes one)");
        const std::uint32_t headerLength = static_cast<std::uint32_t>(Be(h + 8, 4));
        if (headerLength != kHeaderSize)
            fail("its header says it is " + std::to_string(headerLength) + " bytes long, not 124");
        for (int i = 0; i < 4; ++i) codecs[i] = static_cast<std::uint32_t>(Be(h + 16 + 4 * i, 4));
        logicalBytes = Be(h + 32, 8);
        const std::uint64_t mapOffset = Be(h + 40, 8);
        const std::uint64_t metaOffset = Be(h + 48, 8);
        hunkBytes = static_cast<std::uint32_t>(Be(h + 56, 4));
        const std::uint32_t unitBytes = static_cast<std::uint32_t>(Be(h + 60, 4));
        // Any non-zero byte from 104 on is taken as a parent reference, which this reader does not
        // follow.
        if (std::any_of(h + 104, h + 124, [](std::uint8_t b) { return b != 0; }))
            fail("is a delta CHD: it needs its parent CHD, which Hueloft does not read "
                 "('chdman copy' with the parent given by -ip makes a whole one)");
        // Tracks are read before the unit-size check, so a hard-disk CHD with 512-byte units is
        // reported as a hard disk, not as a wrong unit size.
        readTracks(metaOffset, unitBytes);
        if (unitBytes != kFrameSize)
            fail("its header says units of " + std::to_string(unitBytes) + " bytes, not a CD frame's 2448");
        if (hunkBytes == 0 || hunkBytes % kFrameSize != 0 || hunkBytes > kMaxHunkBytes)
            fail("its header says hunks of " + std::to_string(hunkBytes) +
                 " bytes, which is not a whole number of CD frames up to 1 MiB");
        // Bounding logicalBytes to 2448 x 1000000 bounds the hunk count and the map below.
        if (logicalBytes % kFrameSize != 0 || logicalBytes / kFrameSize > kMaxFrames)
            fail("its header says " + std::to_string(logicalBytes) + " bytes of frames, which no CD holds");
        // sectors > 0 means runs is not empty; the last run's end is the highest frame a read can
        // reach.
        if (sectors > 0 && runs.back().firstFrame + runs.back().frames > logicalBytes / kFrameSize)
            fail("its tracks have " + std::to_string(runs.back().firstFrame + runs.back().frames) +
                 " frames, more than the " + std::to_string(logicalBytes / kFrameSize) + " its header says it holds");
        // Rounds up: 100 frames in hunks of 8 frames give 13 hunks, the last partly past the
        // logical end.
        const std::uint64_t hunks = (logicalBytes + hunkBytes - 1) / hunkBytes;
        map.assign(static_cast<std::size_t>(hunks), Hunk{});
        if (codecs[0] == 0)
            readStoredMap(mapOffset);
        else
            readPackedMap(mapOffset);
    }

    // The metadata's list: CD tracks, or what tells another kind of CHD.
    void readTracks(std::uint64_t offset, std::uint32_t unitBytes) {
        std::vector<Track> tracks;
        bool hardDisk = false, gdRom = false, oldCd = false;
        // Follows each entry's next offset until it is 0; entries of other tags are only noted for
        // their tag.
        for (int count = 0; offset != 0; ++count) {
            if (count == kMaxMetadata) fail("its metadata list does not end");
            std::uint8_t h[kMetaHeaderSize];
            readFile(offset, h, sizeof h, "its metadata");
            const std::uint32_t tag = static_cast<std::uint32_t>(Be(h, 4));
            // Byte 4 of the entry header is not read; the length is the 3 bytes after it.
            const std::uint32_t length = static_cast<std::uint32_t>(Be(h + 5, 3));
            const std::uint64_t next = Be(h + 8, 8);
            if (tag == Tag("CHT2") || tag == Tag("CHTR")) {
                if (length > kMaxMetadataBytes) fail("its track metadata is " + std::to_string(length) + " bytes long");
                std::string text(length, '\0');
                readFile(offset + kMetaHeaderSize, text.data(), length, "its metadata");
                // The text is cut at its first NUL, as the stored length may count one.
                text = text.substr(0, text.find('\0'));
                Track t;
                std::uint64_t number = 0;
                if (!Number(Field(text, "TRACK"), number) || number == 0 || number > 99 ||
                    !Number(Field(text, "FRAMES"), t.frames) || (t.type = Field(text, "TYPE")).empty())
                    fail("its track metadata does not parse: \"" + text.substr(0, 120) + "\"");
                t.number = static_cast<int>(number);
                std::uint64_t pregap = 0;
                // A pregap is held in the CHD only when its type starts with V.
                if (Number(Field(text, "PREGAP"), pregap) && Field(text, "PGTYPE").substr(0, 1) == "V")
                    t.pregap = pregap;
                if (t.pregap > t.frames)
                    fail("its track " + std::to_string(number) + " has a pregap of " + std::to_string(t.pregap) +
                         " frames, more than its " + std::to_string(t.frames));
                tracks.push_back(t);
            }
            // The flags gather over all entries, so a hard-disk or GD-ROM tag anywhere fails the
            // file even when track entries are present.
            hardDisk |= tag == Tag("GDDD");
            gdRom |= tag == Tag("CHGD") || tag == Tag("CHGT");
            oldCd |= tag == Tag("CHCD");
            offset = next;
        }
        if (hardDisk || (tracks.empty() && unitBytes == 512)) fail("is a CHD of a hard disk, not of a CD");
        if (gdRom) fail("is a CHD of a GD-ROM, not of a CD");
        if (tracks.empty())
            fail(oldCd ? "lists its tracks in the old binary form (CHCD); 'chdman copy' writes them anew"
                       : "is a CHD that lists no CD tracks");
        // Entries may come in any order; sorting puts track 1 first and lets runs follow track
        // numbers.
        std::sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) { return a.number < b.number; });
        track = tracks.front();
        if (track.number != 1) fail("lists no track 1");
        if (track.type == "AUDIO") fail("its first track is audio; a disc's data track comes first");
        // Looked up in the table, not through SectorSizeOf; any type the table lacks leaves
        // sectorSize 0, which the next line rejects.
        for (const TypeOfTrack& type : kTrackTypes)
            if (track.type == type.name) sectorSize = type.sectorSize;
        if (sectorSize == 0) fail("its first track is of type " + track.type + ", which Hueloft does not read");
        // The tracks that follow with sectors of the same size are read on,
        // as a single .bin holds them; the first of another size ends the run.
        std::uint64_t frame = 0;
        // Example: MODE1_RAW of 1001 frames then AUDIO of 500 gives runs {0, 0, 1001} and {1001,
        // 1004, 500}: the image stays contiguous while the CHD frames skip 3 frames of padding.
        for (const Track& t : tracks) {
            if (SectorSizeOf(t.type) != sectorSize) break;
            runs.push_back({sectors, frame, t.frames, t.type == "AUDIO"});
            sectors += t.frames;
            frame += (t.frames + kTrackPadding - 1) / kTrackPadding * kTrackPadding;
        }
    }

    // An uncompressed CHD: each hunk's place in the file, in hunks (0: never
    // written, zeros). There is no CRC to check.
    void readStoredMap(std::uint64_t offset) {
        // 4 bytes per hunk, big-endian, counting hunkBytes units from the start of the file.
        std::vector<std::uint8_t> raw(map.size() * 4);
        readFile(offset, raw.data(), raw.size(), "its map");
        for (std::size_t i = 0; i < map.size(); ++i) {
            const std::uint64_t block = Be(&raw[i * 4], 4);
            if (block == 0) continue;
            // block is below 2^32 and hunkBytes at most 2^20, so the product fits in 64 bits.
            const std::uint64_t at = block * hunkBytes;
            if (at > fileSize || hunkBytes > fileSize - at)
                fail("its map puts hunk " + std::to_string(i) + " past the end of the file; it is cut short");
            map[i] = {at, hunkBytes, 0, kStored};
        }
    }

    // Decodes the compressed map in two passes over one bit stream: first a kind for every hunk,
    // then each hunk's fields in order, checked by a CRC over the rebuilt entries.
    void readPackedMap(std::uint64_t offset) {
        std::uint8_t h[kMapHeaderSize];
        readFile(offset, h, sizeof h, "its map");
        // Header: packed size, the first stored hunk's file offset in 6 bytes, the map CRC, then
        // the bit widths of length, copy and parent fields.
        const std::uint64_t packedBytes = Be(h, 4);
        std::uint64_t next = Be(h + 4, 6);
        const std::uint16_t mapCrc = static_cast<std::uint16_t>(Be(h + 10, 2));
        const int lengthBits = h[12], selfBits = h[13], parentBits = h[14];
        // Wider fields would not fit BitReader::read's 32 bits; lengths stay under 24 bits as a
        // CRC row stores 3 bytes.
        if (lengthBits > 24 || selfBits > 32 || parentBits > 32)
            fail("its map header gives fields of " + std::to_string(std::max({lengthBits, selfBits, parentBits})) +
                 " bits, more than the map holds");
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(std::min<std::uint64_t>(packedBytes, fileSize)));
        readFile(offset + kMapHeaderSize, packed.data(), static_cast<std::size_t>(packedBytes), "its map");
        try {
            BitReader bits(packed.data(), packed.size());
            const MapHuffman code(bits);
            std::uint8_t last = 0;
            std::uint64_t repeat = 0;
            // A run symbol repeats the last kind: small for 2 + one symbol more hunks, large for
            // 18 + 16 x high + low. kRunSmall then 5 gives the current hunk and 7 more, 8 in all;
            // a run before any kind repeats kind 0.
            for (Hunk& hunk : map) {
                if (repeat > 0) {
                    hunk.kind = last;
                    --repeat;
                    continue;
                }
                const int symbol = code.decode(bits);
                if (symbol == kRunSmall) {
                    repeat = 2 + static_cast<std::uint64_t>(code.decode(bits));
                } else if (symbol == kRunLarge) {
                    repeat = 2 + 16 + (static_cast<std::uint64_t>(code.decode(bits)) << 4);
                    repeat += static_cast<std::uint64_t>(code.decode(bits));
                } else {
                    last = static_cast<std::uint8_t>(symbol);
                }
                hunk.kind = last;
            }
            std::uint16_t crc = 0xFFFF;
            std::uint64_t lastSelf = 0, lastParent = 0;
            // Second pass, reading on in the same bit stream after the kinds. next starts at the
            // header's offset and grows by each stored length, so stored and packed hunks lie one
            // after another in the file.
            for (std::size_t i = 0; i < map.size(); ++i) {
                Hunk& hunk = map[i];
                hunk.offset = next;
                switch (hunk.kind) {
                case kStored:
                case 0:
                case 1:
                case 2:
                case 3:
                    hunk.length = hunk.kind == kStored ? hunkBytes : bits.read(lengthBits);
                    hunk.crc = static_cast<std::uint16_t>(bits.read(16));
                    next += hunk.length;
                    break;
                case kSelf:
                    hunk.offset = lastSelf = bits.read(selfBits);
                    break;
                // Next copies the hunk after the one copied before, Last the same one again; both
                // are stored as plain kSelf.
                case kSelfNext:
                    ++lastSelf;
                    [[fallthrough]];
                case kSelfLast:
                    hunk.kind = kSelf;
                    hunk.offset = lastSelf;
                    break;
                case kParent:
                    hunk.offset = lastParent = bits.read(parentBits);
                    break;
                case kParentSame:
                    hunk.kind = kParent;
                    // The parent unit at the same place: hunk 3 with hunks of 8 frames gives unit
                    // 24.
                    hunk.offset = lastParent = std::uint64_t{i} * hunkBytes / kFrameSize;
                    break;
                case kParentNext:
                    // Moves one hunk's worth of units past the last parent reference.
                    lastParent += hunkBytes / kFrameSize;
                    [[fallthrough]];
                case kParentLast:
                    hunk.kind = kParent;
                    hunk.offset = lastParent;
                    break;
                default:
                    fail("its map names hunk " + std::to_string(i) + " of unknown kind " + std::to_string(hunk.kind));
                }
                // Each entry enters the CRC as a 12-byte row: kind, 3-byte length, 6-byte offset,
                // 2-byte crc, big-endian, after shorthand kinds are resolved; copies and parents
                // carry length and crc 0.
                std::uint8_t row[12];
                row[0] = hunk.kind;
                for (int b = 0; b < 3; ++b) row[1 + b] = static_cast<std::uint8_t>(hunk.length >> (16 - 8 * b));
                for (int b = 0; b < 6; ++b) row[4 + b] = static_cast<std::uint8_t>(hunk.offset >> (40 - 8 * b));
                row[10] = static_cast<std::uint8_t>(hunk.crc >> 8);
                row[11] = static_cast<std::uint8_t>(hunk.crc);
                crc = Crc().add(crc, row, sizeof row);
            }
            if (crc != mapCrc) fail("its map fails its CRC check: the CHD is damaged");
        } catch (const Failure& e) {
            const std::string why = e.what();
            // Failures from fail already carry the file name and pass through; those from
            // BitReader and MapHuffman do not and get it here.
            if (why.compare(0, name.size() + 2, name + ": ") == 0) throw;
            fail(why);
        }
        for (std::size_t i = 0; i < map.size(); ++i) {
            const Hunk& hunk = map[i];
            // Kinds 0 to 4 lie in the file; their ranges are checked now so a later readFile meets
            // no bad offset.
            if (hunk.kind <= kStored && (hunk.offset > fileSize || hunk.length > fileSize - hunk.offset))
                fail("its map puts hunk " + std::to_string(i) + " past the end of the file; it is cut short");
            if (hunk.kind <= kCodec3 && codecs[hunk.kind] == 0)
                fail("its map packs hunk " + std::to_string(i) + " with codec " + std::to_string(hunk.kind) +
                     ", which its header does not name");
            // chdman copies only hunks before; anything else could loop.
            if (hunk.kind == kSelf && hunk.offset >= i)
                fail("its map makes hunk " + std::to_string(i) + " a copy of hunk " + std::to_string(hunk.offset) +
                     ", which does not come before it");
        }
    }

    // Names a hunk and its first frame: hunk 2 with 8 frames a hunk reads "hunk 2 (frames 16 on)".
    std::string where(std::uint32_t hunk) const {
        return "hunk " + std::to_string(hunk) + " (frames " + std::to_string(std::uint64_t{hunk} * framesPerHunk()) +
               " on)";
    }
    std::uint64_t framesPerHunk() const { return hunkBytes / kFrameSize; }

    const Run& runOf(std::uint64_t sector) const {
        // The last run starting at or before sector; runs[0] starts at 0, so for a sector below
        // `sectors` the iterator is past begin.
        auto it = std::upper_bound(runs.begin(), runs.end(), sector,
                                   [](std::uint64_t s, const Run& run) { return s < run.firstSector; });
        return *(it - 1);
    }
    // The CHD's frame of the image's sector `sector` (below `sectors`).
    std::uint64_t frameOf(std::uint64_t sector) const {
        const Run& run = runOf(sector);
        return run.firstFrame + (sector - run.firstSector);
    }

    // The packed bytes of a hunk stored in the file (a codec's or stored).
    std::vector<std::uint8_t> packedBytes(std::uint32_t index) {
        const Hunk& hunk = map[index];
        std::vector<std::uint8_t> bytes(hunk.length);
        readFile(hunk.offset, bytes.data(), bytes.size(), "a hunk");
        return bytes;
    }

    // Unpacks and checks; no sentence names the file (the caller adds it).
    void unpack(chd::CodecState& state, std::uint32_t index, const std::vector<std::uint8_t>& packed,
                std::uint8_t* out) {
        const Hunk& hunk = map[index];
        // out must hold hunkBytes; a stored hunk's packed bytes are the hunk itself.
        if (hunk.kind == kStored) {
            std::memcpy(out, packed.data(), hunkBytes);
        } else {
            const chd::Codec* codec = chd::CodecOf(codecs[hunk.kind]);
            if (!codec)
                throw Failure("it is packed with " + chd::TagText(codecs[hunk.kind]) +
                              ", which Hueloft does not unpack");
            codec->unpack(state, packed.data(), packed.size(), out, hunkBytes);
        }
        // An uncompressed CHD's map carries no CRC.
        if (codecs[0] != 0 && Crc().add(0xFFFF, out, hunkBytes) != hunk.crc)
            throw Failure("it fails its CRC check: the CHD is damaged");
    }

    // A slot for hunk `index`, marked as holding it: an empty one, or the one
    // used longest ago outside the hunks from..to that a read is using.
    Slot& slotFor(std::uint32_t index, std::uint32_t keepFrom, std::uint32_t keepTo) {
        // An empty slot wins at once; otherwise the oldest use outside keepFrom..keepTo. A read's
        // range is at most 16 hunks against 32 slots, so best is set when the loop ends.
        Slot* best = nullptr;
        for (Slot& slot : cache) {
            if (!slot.full) {
                best = &slot;
                break;
            }
            if (slot.hunk >= keepFrom && slot.hunk <= keepTo) continue;
            if (!best || slot.used < best->used) best = &slot;
        }
        // Marked full before its bytes are written; fill clears full again if the unpack fails.
        best->full = true;
        best->hunk = index;
        best->used = ++clock;
        best->bytes.resize(hunkBytes);
        return *best;
    }

    Slot* cached(std::uint32_t index) {
        // Updates the slot's clock, so a hit counts as a use for eviction.
        for (Slot& slot : cache)
            if (slot.full && slot.hunk == index) {
                slot.used = ++clock;
                return &slot;
            }
        return nullptr;
    }

    // A copy's source: the first hunk down its chain that is no copy.
    std::uint32_t sourceOf(std::uint32_t index) const {
        while (map[index].kind == kSelf) index = static_cast<std::uint32_t>(map[index].offset);
        return index;
    }

    // Hunk `index` unpacked into `out` (hunkBytes), a copy from its source.
    void unpackOne(chd::CodecState& state, std::uint32_t index, std::uint8_t* out) {
        // The chain's end decides: a copy of a zero hunk is zeros, of a parent hunk a failure.
        const std::uint32_t source = sourceOf(index);
        const Hunk& hunk = map[source];
        if (hunk.kind == kParent) throw Failure("it is taken from a parent CHD, which Hueloft does not read");
        if (hunk.kind == kZero)
            std::fill(out, out + hunkBytes, std::uint8_t{0});
        else
            unpack(state, source, packedBytes(source), out);
    }

    // Makes the hunks from..to kept, unpacking the missing ones on two
    // threads when there are several: the file is read here, the unpacking
    // shared. A hunk that fails is dropped and named in one line.
    void fill(std::uint32_t from, std::uint32_t to) {
        struct Job {
            std::uint32_t hunk;
            Slot* slot;
            std::vector<std::uint8_t> packed;
            std::string error;
        };
        std::vector<Job> jobs;
        std::vector<std::uint32_t> copies;
        // Missing hunks of the range become jobs unpacked in parallel, or copies done afterwards,
        // since a copy's source may be among the jobs; file reads happen here on the calling
        // thread only.
        for (std::uint32_t i = from; i <= to; ++i) {
            if (cached(i)) continue;
            const Hunk& hunk = map[i];
            if (hunk.kind == kParent) fail(where(i) + " is taken from a parent CHD, which Hueloft does not read");
            if (hunk.kind == kSelf) {
                copies.push_back(i);
                continue;
            }
            // A zero hunk needs no bytes from the file.
            std::vector<std::uint8_t> packed = hunk.kind == kZero ? std::vector<std::uint8_t>{} : packedBytes(i);
            jobs.push_back({i, nullptr, std::move(packed), {}});
        }
        // Slots are taken once every read succeeded: none is left marked
        // with bytes it does not hold.
        for (Job& job : jobs) job.slot = &slotFor(job.hunk, from, to);
        // Each thread takes every second job, from 0 or from 1, with its own CodecState; errors
        // are kept as text so neither thread throws.
        auto run = [&](std::size_t first, chd::CodecState& state) {
            for (std::size_t j = first; j < jobs.size(); j += 2) {
                Job& job = jobs[j];
                try {
                    if (map[job.hunk].kind == kZero)
                        std::fill(job.slot->bytes.begin(), job.slot->bytes.end(), std::uint8_t{0});
                    else
                        unpack(state, job.hunk, job.packed, job.slot->bytes.data());
                } catch (const std::exception& e) {
                    job.error = e.what();
                }
            }
        };
        // A single job runs on this thread without starting another.
        if (jobs.size() > 1) {
            std::thread helper(run, 1, std::ref(states[1]));
            run(0, states[0]);
            helper.join();
        } else {
            run(0, states[0]);
        }
        // Every failed slot is emptied before the first failure is thrown, so none stays marked
        // full with bytes it lacks.
        for (Job& job : jobs)
            if (!job.error.empty()) job.slot->full = false;
        for (Job& job : jobs)
            if (!job.error.empty()) fail(where(job.hunk) + ": " + job.error);
        for (std::uint32_t i : copies) {
            // A source now cached, possibly by this batch's jobs, is copied; otherwise it is
            // unpacked afresh on this thread.
            const Slot* kept = cached(sourceOf(i));
            std::vector<std::uint8_t> bytes = kept ? kept->bytes : std::vector<std::uint8_t>(hunkBytes);
            if (!kept) {
                try {
                    unpackOne(states[0], i, bytes.data());
                } catch (const Failure& e) {
                    fail(where(i) + ": " + e.what());
                }
            }
            // The copy gets its own slot, so read finds it under its own index.
            slotFor(i, from, to).bytes = std::move(bytes);
        }
    }
};

// All parsing happens here, so an existing ChdImage has a checked header, track list and map.
ChdImage::ChdImage(std::string name, std::unique_ptr<ByteSource> file) : reader_(std::make_unique<Reader>()) {
    reader_->name = std::move(name);
    reader_->fileSize = file->size();
    reader_->file = std::move(file);
    reader_->readHeader();
}

ChdImage::~ChdImage() = default;

std::uint64_t ChdImage::size() const { return reader_->sectors * reader_->sectorSize; }

bool ChdImage::raw() const { return reader_->sectorSize == kRawSectorSize; }

// Byte offset of the first track's INDEX 01 in the image: its held pregap sectors come first.
std::uint64_t ChdImage::trackStart() const { return reader_->track.pregap * reader_->sectorSize; }

std::size_t ChdImage::read(std::uint64_t offset, void* dst, std::size_t n) {
    Reader& r = *reader_;
    if (offset >= size()) return 0;
    // Reads are clamped to the image's end; an offset at or past it returns 0.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - offset));
    // One lock for the whole read: the cache, clock and decoder states are shared.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto* out = static_cast<std::uint8_t*>(dst);
    const std::uint64_t perHunk = r.framesPerHunk();
    std::size_t done = 0;
    while (done < n) {
        // A batch of hunks unpacked together, then copied out of.
        const auto firstHunk = static_cast<std::uint32_t>(r.frameOf((offset + done) / r.sectorSize) / perHunk);
        // The batch runs from the current sector's hunk to the last wanted sector's hunk, at most
        // 16 hunks. frameOf keeps track padding out, so sectors of two runs may map to frames that
        // are not adjacent.
        const auto lastHunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            r.frameOf((offset + n - 1) / r.sectorSize) / perHunk, firstHunk + kBatchHunks - 1));
        r.fill(firstHunk, lastHunk);
        // Copies sector by sector until a sector's hunk lies past the batch; the outer loop then
        // fills the next batch.
        while (done < n) {
            const std::uint64_t at = offset + done;
            const std::uint64_t sector = at / r.sectorSize;
            const std::uint64_t frame = r.frameOf(sector);
            const std::uint64_t hunk = frame / perHunk;
            if (hunk > lastHunk) break;
            // Only the first sectorSize bytes of each 2448-byte frame are read: with 2352-byte
            // sectors, offset 5000 is sector 2, 296 bytes in.
            const std::size_t within = static_cast<std::size_t>(at % r.sectorSize);
            const std::size_t take = std::min(r.sectorSize - within, n - done);
            const std::uint8_t* from = r.cached(static_cast<std::uint32_t>(hunk))->bytes.data() + (frame % perHunk) * kFrameSize;
            // Checked per sector, since one read may cross from a data run into an audio run.
            if (r.runOf(sector).audio) {
                // Samples the other way round: byte i of the sector is byte i ^ 1 stored.
                for (std::size_t i = 0; i < take; ++i) out[done + i] = from[(within + i) ^ 1];
            } else {
                std::memcpy(out + done, from + within, take);
            }
            done += take;
        }
    }
    // Returns the clamped count; a failure throws rather than returning fewer.
    return n;
}

bool IsChd(ByteSource& source) {
    std::uint8_t start[8];
    // Only the 8-byte magic is checked; ChdImage's constructor tests the rest.
    return source.read(0, start, sizeof start) == sizeof start && std::memcmp(start, kMagic, sizeof kMagic) == 0;
}

}  // namespace hueloft
