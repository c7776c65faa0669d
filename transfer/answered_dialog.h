#pragma once

#include <optional>
#include <string>
#include <utility>

#include "image_files.h"

namespace hueloft {

// A file dialog answered in advance: it chooses the given path, or cancels
// when there is none. The batch mode and recipes stand in for the window's
// dialogs with it.
class AnsweredDialog final : public FileDialog {
public:
    explicit AnsweredDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    bool execute() override {
        if (!answer_) return false;
        name_ = *answer_;
        return true;
    }
    std::string fileName() const override { return name_; }
    void setFileName(const std::string& name) override { name_ = name; }

private:
    std::optional<std::string> answer_;
    std::string name_;
};

}  // namespace hueloft
