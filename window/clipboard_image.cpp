/*
 * Moves pictures between the clipboard and the workspace. SelectionImage renders a region through
 * FrameView into a QImage, always with the palette line at (palX, palY). PutImageOf turns any
 * QImage into a direct 32-bit Image, with fully transparent pixels marked.
 */
#include "clipboard_image.h"

#include <cstring>

QImage SelectionImage(const hueloft::Workspace& images, hueloft::ViewMode mode, const hueloft::ViewRegion& region,
                      std::int64_t palX, std::int64_t palY, bool transparent) {
    hueloft::FrameView view(images.mainPicture, images.statePicture, mode, region, {true, palX, palY});
    view.markTransparent(transparent);
    // A region with no view width or height, or a failed allocation below, gives a null QImage.
    if (view.width() <= 0 || view.height() <= 0) return {};
    QImage image(static_cast<int>(view.width()), static_cast<int>(view.height()),
                 transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return {};
    // Both formats hold four bytes a pixel, so bytesPerLine / 4 is the row stride in words that
    // render expects.
    view.render(0, 0, view.width(), view.height(), reinterpret_cast<std::uint32_t*>(image.bits()),
                image.bytesPerLine() / 4);
    return image;
}

hueloft::Image PutImageOf(const QImage& source) {
    // Converting first makes every scan line QRgb words, whatever the source format was.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    hueloft::Image out = hueloft::Image::Direct(image.width(), image.height(), 32, false, {}, false);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t* row = out.directRow(y);
        for (int x = 0; x < image.width(); ++x) {
            // A stored word is 0x00RRGGBB, as a QRgb without its alpha.
            row[x] = in[x] & 0x00FFFFFFu;
            if (qAlpha(in[x]) == 0) out.setTransparent(x, y, true);
        }
    }
    return out;
}
