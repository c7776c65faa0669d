#pragma once

// The history of edits to the picture pair, for undo and redo. A step keeps
// only what its command changed: the stored pixel values of the rectangles it
// wrote, before and after, in both pictures. Values are copied as they are
// stored, so a pair whose colours are not 15-bit levels comes back byte for
// byte.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "image.h"

namespace hueloft {

// A rectangle of positions of the picture pair.
struct PairRect {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
};

// What one command changed in the pair.
class EditStep {
public:
    // Stored values, in the pictures' own kind of memory: large blocks in
    // huge pages, not zeroed first (every value is copied in).
    using Values = std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>>;

    const std::string& name() const { return name_; }
    // Memory the step holds for its pixels.
    std::size_t bytes() const;
    // The smallest rectangle around every position it changed; empty (w and
    // h 0) when it changed none. The window shows it where it lies.
    PairRect bounds() const;
    // Puts the pixels back as they were before the command, or as it left them.
    void undo(Image& main, Image& state) const;
    void redo(Image& main, Image& state) const;

private:
    friend class StepRecorder;
    // One picture's pixels of one announced rectangle, clipped to it.
    struct Patch {
        int picture = 0;  // 0 main, 1 state
        PairRect rect;
        Values before, after;
    };
    static void Apply(Image& image, const PairRect& rect, const Values& values);

    std::string name_;
    std::vector<Patch> patches_;
};

// Collects one command's writes. The command announces each rectangle just
// before it writes there; the recorder copies the pixels as they are then.
// finish() takes the pixels as the command left them.
class StepRecorder {
public:
    StepRecorder(const Image& main, const Image& state) : main_(main), state_(state) {}

    // The command is about to write some of these positions, in either picture.
    void aboutToWrite(const PairRect& rect);
    // Whether the command announced any write.
    bool announced() const { return announced_; }
    // Whether any announced pixel differs now from what it was.
    bool changed() const;
    // The step, named; rectangles whose pixels did not change are left out.
    EditStep finish(std::string name);
    // The rectangles of the main picture announced since the last finish(),
    // in order, clipped to it.
    std::vector<PairRect> announcedRects() const;

private:
    // The patch's pixels are what they were when it was announced.
    bool Unchanged(const EditStep::Patch& patch) const;

    const Image& main_;
    const Image& state_;
    bool announced_ = false;
    std::vector<EditStep::Patch> patches_;
};

// Steps in the order they were made, with a position between them: undo goes
// back one step, redo forward again; a new step drops the steps that could
// have been redone. The oldest steps go once all of them hold more than the
// limit. Each state of the pair the history can reach has a number of its
// own (state()), so a holder can tell "as it was saved" from anything else
// after any undo or redo.
class EditHistory {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{256} << 20;

    explicit EditHistory(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Forgets every step: the pair as it is now starts a new history.
    void clear();
    void add(EditStep step);

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ < steps_.size(); }
    // The names of the steps undo and redo would take; empty when none.
    std::string undoName() const;
    std::string redoName() const;
    void undo(Image& main, Image& state);
    void redo(Image& main, Image& state);

    // The number of the pair's state as the history has it now.
    std::uint64_t state() const;
    std::size_t steps() const { return steps_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        EditStep step;
        std::uint64_t id;  // the state after the step
    };
    void trim();

    std::size_t limit_;
    std::deque<Entry> steps_;
    std::size_t position_ = 0;  // steps_[0 .. position_) are applied
    std::size_t bytes_ = 0;
    std::uint64_t baseId_ = 1;  // the state before the oldest step kept
    std::uint64_t nextId_ = 2;
};

}  // namespace hueloft
