#pragma once

#include <cstdint>

#include <QImage>

#include "frame_view.h"
#include "image.h"
#include "workspace.h"

// The selection as an image other programs can paste: the region as the
// view draws it in the mode, modes 8 and 4 in the palette line's colours (as
// "8 bit get" with Use Palette writes them). With `transparent`, the pixels
// the console takes as transparent have alpha 0.
QImage SelectionImage(const hueloft::Workspace& images, hueloft::ViewMode mode, const hueloft::ViewRegion& region,
                      std::int64_t palX, std::int64_t palY, bool transparent);

// An image from another program as the puts take it: its colours, with the
// fully transparent pixels marked.
hueloft::Image PutImageOf(const QImage& image);
