#pragma once

// Helpers shared by the tests: a scratch folder, whole-file reads and writes,
// and a file dialog that answers from a list.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image_files.h"

namespace hueloft::testing {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("hueloft-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Names of everything in the folder, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// n bytes of noise, the same for the same seed.
inline std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// The parts one after another.
inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const std::vector<std::uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Answers each execute() with the next scripted answer (nullopt = cancel) and
// keeps the chosen name, as the window's dialogs do.
class ScriptedDialog final : public FileDialog {
public:
    void answer(std::optional<std::string> a) { answers_.push_back(std::move(a)); }
    bool execute() override {
        ++shown_;
        if (answers_.empty()) return false;
        auto a = answers_.front();
        answers_.pop_front();
        if (!a) return false;
        name_ = *a;
        return true;
    }
    std::string fileName() const override { return name_; }
    void setFileName(const std::string& name) override { name_ = name; }
    int shown() const { return shown_; }

private:
    std::deque<std::optional<std::string>> answers_;
    std::string name_;
    int shown_ = 0;
};

}  // namespace hueloft::testing
