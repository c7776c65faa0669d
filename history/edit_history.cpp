#include "edit_history.h"

#include <algorithm>
#include <utility>

namespace hueloft {

namespace {

// The part of a rectangle inside an image; empty when none is, or when the
// image does not hold its pixels as stored words.
PairRect Clip(const Image& image, const PairRect& r) {
    if (!image.hasPixels() || image.storage() != Image::Storage::Direct || r.w <= 0 || r.h <= 0) return {};
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t x1 = std::min(r.x + r.w, image.width()), y1 = std::min(r.y + r.h, image.height());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

EditStep::Values Copy(const Image& image, const PairRect& r) {
    EditStep::Values values(static_cast<std::size_t>(r.w * r.h));
    for (std::int64_t y = 0; y < r.h; ++y) {
        const std::uint32_t* row = image.directRow(r.y + y) + r.x;
        std::copy(row, row + r.w, values.begin() + y * r.w);
    }
    return values;
}

bool Overlap(const PairRect& a, const PairRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Inside(const Image& image, const PairRect& r) {
    return image.storage() == Image::Storage::Direct && r.x >= 0 && r.y >= 0 && r.x + r.w <= image.width() &&
           r.y + r.h <= image.height();
}

}  // namespace

std::size_t EditStep::bytes() const {
    std::size_t total = sizeof(EditStep) + name_.size();
    for (const Patch& p : patches_)
        total += sizeof(Patch) + (p.before.size() + p.after.size()) * sizeof(std::uint32_t);
    return total;
}

PairRect EditStep::bounds() const {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const Patch& p : patches_) {
        if (p.rect.w <= 0 || p.rect.h <= 0) continue;
        left = any ? std::min(left, p.rect.x) : p.rect.x;
        top = any ? std::min(top, p.rect.y) : p.rect.y;
        right = any ? std::max(right, p.rect.x + p.rect.w) : p.rect.x + p.rect.w;
        bottom = any ? std::max(bottom, p.rect.y + p.rect.h) : p.rect.y + p.rect.h;
        any = true;
    }
    return any ? PairRect{left, top, right - left, bottom - top} : PairRect{};
}

void EditStep::Apply(Image& image, const PairRect& r, const Values& values) {
    // A pair loaded anew starts a new history, so a step always fits its
    // pictures; a mismatch would be a fault elsewhere and writes nothing.
    if (!Inside(image, r) || values.size() != static_cast<std::size_t>(r.w * r.h)) return;
    for (std::int64_t y = 0; y < r.h; ++y)
        std::copy(values.begin() + y * r.w, values.begin() + (y + 1) * r.w, image.directRow(r.y + y) + r.x);
}

void EditStep::undo(Image& main, Image& state) const {
    // Last announced first: where rectangles overlap, the earliest "before"
    // is what stays.
    for (auto p = patches_.rbegin(); p != patches_.rend(); ++p) Apply(p->picture == 0 ? main : state, p->rect, p->before);
}

void EditStep::redo(Image& main, Image& state) const {
    for (const Patch& p : patches_) Apply(p.picture == 0 ? main : state, p.rect, p.after);
}

void StepRecorder::aboutToWrite(const PairRect& rect) {
    announced_ = true;
    const Image* pictures[2] = {&main_, &state_};
    for (int i = 0; i < 2; ++i) {
        const PairRect r = Clip(*pictures[i], rect);
        if (r.w == 0) continue;
        patches_.push_back({i, r, Copy(*pictures[i], r), {}});
    }
}

bool StepRecorder::Unchanged(const EditStep::Patch& p) const {
    const Image& image = p.picture == 0 ? main_ : state_;
    if (!Inside(image, p.rect)) return false;
    for (std::int64_t y = 0; y < p.rect.h; ++y) {
        const std::uint32_t* row = image.directRow(p.rect.y + y) + p.rect.x;
        if (!std::equal(row, row + p.rect.w, p.before.begin() + y * p.rect.w)) return false;
    }
    return true;
}

bool StepRecorder::changed() const {
    for (const EditStep::Patch& p : patches_)
        if (!Unchanged(p)) return true;
    return false;
}

EditStep StepRecorder::finish(std::string name) {
    EditStep step;
    step.name_ = std::move(name);
    // Rectangles still as they were are left out, unless another one overlaps
    // them: undo writes them all in turn, and the order counts.
    std::vector<bool> unchanged(patches_.size());
    for (std::size_t i = 0; i < patches_.size(); ++i) unchanged[i] = Unchanged(patches_[i]);
    for (std::size_t i = 0; i < patches_.size(); ++i) {
        EditStep::Patch& p = patches_[i];
        const Image& image = p.picture == 0 ? main_ : state_;
        if (!Inside(image, p.rect)) continue;
        bool alone = true;
        for (std::size_t j = 0; j < patches_.size() && alone; ++j)
            alone = j == i || patches_[j].picture != p.picture || !Overlap(patches_[j].rect, p.rect);
        if (alone && unchanged[i]) continue;
        p.after = Copy(image, p.rect);
        step.patches_.push_back(std::move(p));
    }
    patches_.clear();
    announced_ = false;
    return step;
}

std::vector<PairRect> StepRecorder::announcedRects() const {
    std::vector<PairRect> rects;
    for (const EditStep::Patch& p : patches_)
        if (p.picture == 0) rects.push_back(p.rect);
    return rects;
}

void EditHistory::clear() {
    steps_.clear();
    position_ = 0;
    bytes_ = 0;
    baseId_ = nextId_++;
}

void EditHistory::add(EditStep step) {
    while (steps_.size() > position_) {
        bytes_ -= steps_.back().step.bytes();
        steps_.pop_back();
    }
    bytes_ += step.bytes();
    steps_.push_back({std::move(step), nextId_++});
    position_ = steps_.size();
    trim();
}

void EditHistory::trim() {
    while (!steps_.empty() && bytes_ > limit_) {
        bytes_ -= steps_.front().step.bytes();
        baseId_ = steps_.front().id;
        steps_.pop_front();
        if (position_ > 0) --position_;
    }
}

std::string EditHistory::undoName() const { return canUndo() ? steps_[position_ - 1].step.name() : std::string(); }

std::string EditHistory::redoName() const { return canRedo() ? steps_[position_].step.name() : std::string(); }

void EditHistory::undo(Image& main, Image& state) {
    if (!canUndo()) return;
    steps_[--position_].step.undo(main, state);
}

void EditHistory::redo(Image& main, Image& state) {
    if (!canRedo()) return;
    steps_[position_++].step.redo(main, state);
}

std::uint64_t EditHistory::state() const { return position_ == 0 ? baseId_ : steps_[position_ - 1].id; }

}  // namespace hueloft
