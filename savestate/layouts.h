#pragma once

// Where the frame buffer and the main RAM lie inside a savestate's data, once
// unpacked: one unit for each emulator's layout, listed in the table kLayouts
// of savestate.cpp and nowhere else. Each finds them by the structure around
// them and checks what it can, never by a guess.

#include <cstdint>
#include <optional>
#include <string>

#include "state_bytes.h"

namespace hueloft::savestate {

// How the data reached the layout, which some names depend on: inside a
// stand-alone emulator's gzip file, inside a RetroArch file (RZIP or nothing
// around a core's data), or inside DuckStation's file.
enum class Wrapping { Gzip, RetroArch, DuckStation };

struct FrameBufferPlace {
    std::uint64_t offset = 0;  // of the 1 MiB, in the data
    bool bigEndian = false;    // the words stored high byte first
    std::string format;        // as the title names it: "Mednafen state"
};

struct Layout {
    // What the messages call a state of this layout: "PCSX state".
    const char* family;
    // Whether data starting so (up to kSniffBytes of it) is this layout's;
    // null for a layout only its own file form leads to.
    bool (*recognises)(ByteView start);
    // Where the frame buffer lies in `data`; throws StateError saying what
    // did not match.
    FrameBufferPlace (*locate)(ByteView data, Wrapping wrapping);
    // Where the 2 MiB of main RAM start in `data`, which `locate` has
    // accepted; nothing where the layout holds none or its structure there
    // does not match. Null for a layout whose RAM is not known.
    std::optional<std::uint64_t> (*locateRam)(ByteView data, Wrapping wrapping);
};

// How much of the data's start is enough to tell the layouts apart.
inline constexpr std::size_t kSniffBytes = 64;

// The layout whose data starts so, or null.
const Layout* LayoutOf(ByteView start);

// The units, each in its own file.
extern const Layout kPcsxLayout;         // PCSX-Reloaded, PCSX-ReARMed, PCSX 1.5
extern const Layout kEpsxeLayout;        // ePSXe
extern const Layout kMednafenLayout;     // Mednafen, Beetle PSX
extern const Layout kRetroArchLayout;    // RetroArch's RASTATE blocks around a core's data
extern const Layout kReduxLayout;        // PCSX-Redux's protobuf message
extern const Layout kNoPsxLayout;        // no$psx snapshots
extern const Layout kDuckStationLayout;  // DuckStation's state data

}  // namespace hueloft::savestate
