#pragma once

// How a file holds its state's data: packed whole (gzip, RZIP or as it is),
// or inside DuckStation's header. Each form is one unit; savestate.cpp lists
// them.

#include "compression.h"
#include "layouts.h"

namespace hueloft::savestate {

// A file taken apart: the data, how it was packed, and every byte of the
// file around the packed data, kept so that a save writes them back.
struct Unwrapped {
    Bytes data;
    PackedForm form;
    Wrapping wrapping = Wrapping::Gzip;
    Bytes before, after;
    const Layout* layout = nullptr;  // set when the form fixes the layout
};

struct FileForm {
    bool (*recognises)(ByteView start);
    // Throws StateError for a file this form cannot take apart.
    Unwrapped (*unwrap)(ByteView file);
    // The file again around `unwrapped.data` (packed as it came), into `out`.
    void (*rewrap)(const Unwrapped& unwrapped, ByteSink& out);
    // Up to n bytes from the data's start; for a form that fixes the layout,
    // anything (its recogniser is enough).
    Bytes (*peek)(ByteView file, std::size_t n);
};

extern const FileForm kDuckStationFile;
extern const FileForm kWholeFile;

}  // namespace hueloft::savestate
