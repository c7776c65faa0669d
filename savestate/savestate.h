#pragma once

// Emulators' savestates as frame buffers: a state's 1 MiB of frame buffer
// (1024 x 512 words) read into the picture pair, and the pair's words written
// back into the state with every other byte of it as it was.
//
// A state is told by its content, never by its name. It is read whole into
// memory; what it holds besides the frame buffer (the rest of its data and
// everything around the data in its file) stays there, so that a save needs
// nothing but the pictures and never reads the file again.

#include <cstdint>
#include <memory>
#include <string>

#include "byte_io.h"
#include "console_memory.h"
#include "image.h"

namespace hueloft {

namespace savestate {
struct FileForm;
struct Unwrapped;
}

class Savestate {
public:
    ~Savestate();
    Savestate(const Savestate&) = delete;
    Savestate& operator=(const Savestate&) = delete;

    // The emulator's format as the title names it: "DuckStation state".
    const std::string& format() const { return format_; }
    // The size of the state's data once unpacked, and how it is packed:
    // "gzip", "zlib", "zstd", "xz", "RZIP" or "uncompressed".
    std::uint64_t dataSize() const;
    std::string packing() const;
    // The console's 2 MiB of main RAM inside the state's data, read only and
    // valid as long as the state; empty where the format holds none or its
    // place is not known.
    ConstBytes ram() const;

private:
    friend std::shared_ptr<Savestate> OpenSavestate(const std::uint8_t*, std::size_t);
    friend void DecodeSavestate(const Savestate&, Image&, Image&);
    friend void EncodeSavestate(Savestate&, const Image&, const Image&, ByteSink&);
    Savestate();

    const savestate::FileForm* form_ = nullptr;
    std::unique_ptr<savestate::Unwrapped> file_;
    std::uint64_t frameBuffer_ = 0;  // where the 1 MiB starts in the data
    std::uint64_t ram_ = 0;          // where the 2 MiB of RAM start, when hasRam_
    bool hasRam_ = false;
    bool bigEndian_ = false;
    std::string format_;
};

// Whether the file at `path` holds a savestate of a kind this program reads,
// by its first bytes only (a few KiB, unpacked in part where packed). A
// missing or unreadable file holds none.
bool IsSavestateFile(const std::string& path);

// How the file at `path` is packed as a whole ("gzip", "RZIP"), by its first
// bytes; empty for a file that is not (or cannot be read).
std::string PackingOfFile(const std::string& path);

// The state in the whole file's bytes. Throws savestate::StateError
// ("DuckStation state: its data has no marker GPU-VRAM") for bytes that are
// no state this program can read; nothing is kept of them then.
std::shared_ptr<Savestate> OpenSavestate(const std::uint8_t* bytes, std::size_t size);

// The state in the file at `path`; a failure is a Failure "PATH: reason".
std::shared_ptr<Savestate> ReadSavestate(const std::string& path);

// The frame buffer into the two pictures, 1024 x 512 in the working format.
void DecodeSavestate(const Savestate& state, Image& main, Image& statePicture);

// The state with the pictures' words in its frame buffer, packed as it came,
// into `out`. The pictures must both be 1024 x 512 (FrameBufferError).
void EncodeSavestate(Savestate& state, const Image& main, const Image& statePicture, ByteSink& out);

// The same into the file at `path`, which is replaced whole once the new file
// is complete; a failure is a Failure naming the path, and leaves the old
// file as it was.
void WriteSavestate(Savestate& state, const Image& main, const Image& statePicture, const std::string& path);

}  // namespace hueloft
