/*
 * Implements render. It loads a picture pair, views a region of it in one view mode, and writes
 * that view as a 24-bit picture, each view pixel scaled up by --zoom. With --drawn it also
 * outlines the textures drawn by a savestate's drawing lists. Options are parsed and checked
 * before the try, so bad ones are usage errors. "-" as OUT writes to standard output.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "byte_io.h"
#include "drawn_overlay.h"
#include "failure.h"
#include "frame_view.h"
#include "image_files.h"
#include "int_syntax.h"
#include "savestate.h"

namespace hueloft::cli {

namespace {

constexpr int kMaxZoom = 32;

// The view as a 24-bit picture, each view pixel a zoom x zoom block.
Image RenderPicture(const FrameView& view, int zoom) {
    Image picture = Image::Direct(view.width() * zoom, view.height() * zoom, 24, true, {}, false);
    // An empty view gives a picture with no pixels, which is returned as it is.
    if (!picture.hasPixels()) return picture;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(view.width()));
    for (std::int64_t y = 0; y < view.height(); ++y) {
        // Renders one view row into the buffer, then writes each pixel zoom times with the top
        // byte cleared, keeping the low 24 bits.
        view.render(0, y, view.width(), 1, row.data(), 0);
        std::uint32_t* first = picture.directRow(y * zoom);
        for (std::int64_t x = 0; x < view.width(); ++x)
            std::fill_n(first + x * zoom, zoom, row[static_cast<std::size_t>(x)] & 0x00FFFFFFu);
        // The first scaled row is copied to the other zoom - 1 rows: with zoom 3, a view 2 pixels
        // wide gives 6 words per row, on 3 rows.
        for (int copy = 1; copy < zoom; ++copy)
            std::copy_n(first, picture.width(), picture.directRow(y * zoom + copy));
    }
    return picture;
}

}  // namespace

int RunRender(const Arguments& args, Console& console) {
    CLI::App app{"", "render"};
    PairArguments pair;
    pair.addTo(app);
    std::string modeName, zoomText = "1", out;
    app.add_option("--mode", modeName, "15, 8, 4, 24 or state")->required();
    FieldArguments fieldArguments;
    fieldArguments.addTo(app);
    app.add_option("--zoom", zoomText, "view pixel size, 1 to 32");
    bool drawn = false;
    app.add_flag("--drawn", drawn, "outline the textures a savestate's drawing lists used, as the view's Drawn does");
    app.add_option("OUT", out, "picture file to write")->required();
    ParseArguments(app, args);
    pair.finish(app);
    const std::optional<ViewMode> mode = ParseViewMode(modeName);
    if (!mode) throw UsageError("--mode must be 15, 8, 4, 24 or state, not '" + modeName + "'");
    const std::optional<std::int32_t> zoom = ParseInteger(zoomText);
    // ParseInteger returns nothing for text that is not a number, so that case is refused here
    // along with values outside 1 to 32.
    if (!zoom || *zoom < 1 || *zoom > kMaxZoom) throw UsageError("--zoom must be 1 to 32, not '" + zoomText + "'");

    TextRegionFields fields = fieldArguments.fields(app);
    const bool usePalette = fields.usePalette();

    SetDashMeansStandardStreams(true);  // OUT "-": standard output
    try {
        Workspace images;
        pair.load(images);
        // The fields read as a command reads them; a size not given reaches
        // the main picture's right or bottom edge.
        RegionParameters p = ReadRegionParameters(fields);
        ViewRegion region{p.imgX, p.imgY, p.w, p.h};
        // A width that was not given runs to the right edge: with a picture 1024 wide and x 640,
        // it is 384. An x past the edge gives 0, which is refused below.
        if (!fieldArguments.given(app, RegionFields::ImgW)) region.w = std::max<std::int64_t>(0, images.mainPicture.width() - region.x);
        if (!fieldArguments.given(app, RegionFields::ImgH)) region.h = std::max<std::int64_t>(0, images.mainPicture.height() - region.y);
        // An empty region would write an empty file over OUT.
        if (region.w < 1 || region.h < 1)
            throw Failure("the region is " + std::to_string(region.w) + " x " + std::to_string(region.h) +
                          " words: nothing to render; nothing written");
        const FrameView view(images.mainPicture, images.statePicture, *mode, region, {usePalette, p.palX, p.palY});
        Image picture = RenderPicture(view, *zoom);
        if (drawn) {
            // A pair with no origin gives empty memory, hence an empty overlay and the failure
            // below.
            const DrawnOverlay overlay(drawing::DrawnLists(images.origin ? images.origin->ram() : ConstBytes{}));
            if (overlay.empty())
                throw Failure(pair.bmp + ": holds no drawing list: only a savestate holds the console's memory");
            if (picture.hasPixels()) {
                const ModeStep step = StepOf(*mode);
                // Turns region.x from words into picture pixels. If a step were 2 view pixels per
                // word, x 10 at zoom 3 would give 60.
                const std::int64_t left = std::llround(double(region.x) * step.viewPixels / step.words * *zoom);
                // Marks are drawn straight into the picture's rows, with a row stride equal to its
                // width.
                DrawMarks(DrawnMarks(overlay, *mode), *zoom, left, region.y * *zoom, picture.directRow(0),
                          picture.width(), picture.height(), static_cast<std::ptrdiff_t>(picture.width()));
            }
        }
        WriteImageFile(picture, out);
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
