#pragma once

#include <string>

#include "image_files.h"

namespace hueloft::bench {

// A file dialog that always chooses the name it holds: a benchmark sets the
// file each command reads or writes.
struct FixedDialog final : FileDialog {
    std::string name;
    bool execute() override { return true; }
    std::string fileName() const override { return name; }
    void setFileName(const std::string& n) override { name = n; }
};

}  // namespace hueloft::bench
