#!/usr/bin/python3
"""Compares what a user reads in two screenshots of the same window: the
Linux build's and the Windows build's under Wine.

Usage: compare_look.py LINUX.png WINDOWS.png BOXES.txt [WINDOWS_BOXES.txt]

BOXES.txt lists the controls as "X Y WIDTH HEIGHT" lines in the screenshots'
coordinates (the window's native children). For each control that holds no
other control, the text in it is the "ink": pixels far from the control's
most common colour, a few pixels inside its edge so that frames and focus
marks do not count. The two styles draw frames and backgrounds differently,
and two font engines draw the same face a little differently, so only the ink
is compared: where the Linux control shows text, the Windows one must show
about as much, ending at about the same place. A field without
text, or a caption cut short, fails. Prints one line per failing control and
exits 1 if there is any.

Ink is told by brightness alone: a button's background may be a gradient of
many colours, none as common as the black of a large caption, but their
brightness lies within a step or two, far from any text colour the window uses.
Only the text's right end is compared: the left end of a check box's caption
is its box, whose frame one style draws darker than the other.

A window may be shorter on Windows by its title bar where it was sized to fit
the screen with its frame. Then the controls in the upper half are compared
where they stand, those in the lower half at the same distance from the
bottom, and a control reaching into both halves (a scrolled area, which holds
no text) is left out. The widths must be equal.

A window laid out by the fonts (the view's tool rows take the system's own
font, Tahoma or Segoe UI on Windows) places its controls a little differently
on each system. Given the Windows controls too, the two lists are put in
reading order (rows, then left to right) and compared pair by pair: the same
number of controls, and where the Linux one shows text, the Windows one shows
some, between 0.4 and 2.5 times as much.
"""
import sys
from collections import Counter

from PIL import Image

INSET = 3          # pixels inside a control's edge that belong to its frame
STEP = 32          # brightness steps in which the background is looked for
FAR = 96           # brightness difference from the background that makes ink
LEAST_INK = 12     # controls with less ink than this on Linux hold no text
INK_RATIO = (0.5, 2.0)
EDGE_SLACK = 4     # pixels the text's right end may move


def boxes_of(path):
    boxes = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4:
                boxes.append(tuple(int(p) for p in parts))
    return boxes


def leaves(boxes):
    """The boxes that hold no other box."""
    def holds(outer, inner):
        ox, oy, ow, oh = outer
        ix, iy, iw, ih = inner
        return outer != inner and ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh
    return [b for b in boxes if not any(holds(b, other) for other in boxes)]


def reading_order(boxes):
    """Rows of controls whose tops lie within a few pixels, each left to right."""
    rows = []
    for box in sorted(boxes, key=lambda b: (b[1], b[0])):
        if rows and abs(rows[-1][0][1] - box[1]) <= 6:
            rows[-1].append(box)
        else:
            rows.append([box])
    return [box for row in rows for box in sorted(row)]


def compare_pairs(linux, windows, linux_boxes, windows_boxes):
    if len(linux_boxes) != len(windows_boxes):
        print(f"{len(linux_boxes)} controls on Linux, {len(windows_boxes)} on Windows")
        return 1
    failures = compared = 0
    for l_box, w_box in zip(reading_order(linux_boxes), reading_order(windows_boxes)):
        l_count, _ = ink(linux, l_box)
        if l_count < LEAST_INK:
            continue
        compared += 1
        w_count, _ = ink(windows, w_box)
        where = "control at %d %d (%d x %d)" % w_box
        if w_count < LEAST_INK:
            print(f"{where}: no text on Windows ({w_count} ink pixels, {l_count} on Linux)")
            failures += 1
        elif not 0.4 <= w_count / l_count <= 2.5:
            print(f"{where}: {w_count} ink pixels on Windows, {l_count} on Linux")
            failures += 1
    print(f"{compared} controls with text compared in reading order, {failures} differ")
    return 1 if failures or compared == 0 else 0


def ink(image, box):
    """Count and rightmost column of the ink in the box."""
    x, y, w, h = box
    crop = image.crop((x + INSET, y + INSET, x + w - INSET, y + h - INSET)).convert("L")
    pixels = list(crop.getdata())
    if not pixels:
        return 0, None
    step = Counter(p // STEP for p in pixels).most_common(1)[0][0]
    background = sorted(p for p in pixels if p // STEP == step)[sum(1 for p in pixels if p // STEP == step) // 2]
    width = crop.size[0]
    count, right = 0, None
    for i, p in enumerate(pixels):
        if abs(p - background) > FAR:
            count += 1
            right = max(right or 0, i % width)
    return count, right


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    linux = Image.open(sys.argv[1]).convert("RGB")
    windows = Image.open(sys.argv[2]).convert("RGB")
    if len(sys.argv) == 5:
        return compare_pairs(linux, windows, leaves(boxes_of(sys.argv[3])), leaves(boxes_of(sys.argv[4])))
    if linux.size[0] != windows.size[0]:
        print(f"the screenshots differ in width: {linux.size} and {windows.size}")
        return 1
    shorter = windows.size[1] - linux.size[1]
    half = linux.size[1] // 2
    failures = 0
    compared = 0
    for box in leaves(boxes_of(sys.argv[3])):
        x, y, w, h = box
        windows_box = box
        if shorter:
            if y < half <= y + h:
                continue
            if y >= half:
                windows_box = (x, y + shorter, w, h)
        l_count, l_right = ink(linux, box)
        if l_count < LEAST_INK:
            continue
        compared += 1
        w_count, w_right = ink(windows, windows_box)
        where = "control at %d %d (%d x %d)" % box
        if w_count < LEAST_INK:
            print(f"{where}: no text on Windows ({w_count} ink pixels, {l_count} on Linux)")
            failures += 1
        elif not INK_RATIO[0] <= w_count / l_count <= INK_RATIO[1]:
            print(f"{where}: {w_count} ink pixels on Windows, {l_count} on Linux")
            failures += 1
        elif abs(w_right - l_right) > EDGE_SLACK:
            print(f"{where}: text ends at column {w_right} on Windows, {l_right} on Linux")
            failures += 1
    print(f"{compared} controls with text compared, {failures} differ")
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
