#pragma once

// Finding the drawing lists in main RAM by their structure alone: the DMA
// register a state keeps is no guide (Mednafen and Beetle leave it at
// 0xFFFFFF once a list is sent).
//
// A list is a chain of packets, each whole (its words exactly whole commands,
// vertices inside -1024..1023), whose next addresses lie inside the 2 MiB and
// lead without a cycle to the end mark 0xFFFFFF, and which draws at least one
// polygon, line or rectangle. Its head is the packet no other packet of such
// a chain points to; where two chains run into one (a primitive left over
// from an earlier frame still points into the ordering table, a copy of the
// table's entries lies in a program's data), only one is a list: the one that
// starts an ordering table (its chain soon reaches the word beside its head),
// else the longer.

#include <cstdint>
#include <vector>

#include "ram_view.h"

namespace hueloft::drawing {

// The first packets of the lists: ordering tables first, then the longer
// lists (ties: the lower address first).
std::vector<std::uint32_t> FindListHeads(const RamView& ram);

}  // namespace hueloft::drawing
