#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace hueloft::cli {

// One line on a terminal that tells how far a long scan has got; it is
// wiped before any other line is printed and at the end.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool shown, std::string what) : err_(err), shown_(shown), what_(std::move(what)) {}
    ~ProgressLine() { wipe(); }
    void update(std::uint64_t done, std::uint64_t total) {
        if (!shown_ || total == 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (visible_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        const int percent = static_cast<int>(done * 100 / total);
        std::string text = what_ + ": " + std::to_string(percent) + "% (" + std::to_string(done >> 20) + " of " +
                           std::to_string(total >> 20) + " MiB)";
        err_ << "\r" << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ') << std::flush;
        width_ = text.size();
        visible_ = true;
    }
    void wipe() {
        if (!visible_) return;
        err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
        visible_ = false;
    }

private:
    std::ostream& err_;
    bool shown_;
    std::string what_;
    bool visible_ = false;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace hueloft::cli
