/*
 * Summarises which texture pages and palette lines a set of drawn lists used, answers what lies
 * under a word position of the view, and frames those places over the zoomed picture. The
 * constructor flattens the lists, remembering each primitive's list, and groups the uses into
 * textures (by depth, page and texel rectangle) and palette spans (by position and width). The
 * point queries prefer the smallest texture and the shortest span holding the point. DrawnMarks
 * turns both groups into view-space marks that DrawMarks frames at a zoom and scroll offset.
 */
#include "drawn_overlay.h"

#include <algorithm>
#include <cmath>

namespace hueloft {

namespace {

using drawing::WordRect;

bool Holds(const WordRect& r, std::int64_t x, std::int64_t y) {
    // Half-open test, widened to 64 bits so x + w cannot overflow int.
    return x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.w && y < std::int64_t{r.y} + r.h;
}

bool Overlap(const WordRect& a, const WordRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Counts in every list, the lists that drew nothing dropped, kept only
// where more than one list drew.
void KeepIfSeveral(ListCounts& counts) {
    // {3, 0, 2} becomes {3, 2} and {0, 5, 0} becomes empty; the counts left keep their order but
    // no longer sit at their list's index.
    counts.erase(std::remove(counts.begin(), counts.end(), 0), counts.end());
    if (counts.size() < 2) counts.clear();
}

void AddCounts(ListCounts& to, const ListCounts& counts) {
    // Grows the target with zeros to the longer length, then adds element by element, so an empty
    // target simply takes a copy.
    to.resize(std::max(to.size(), counts.size()), 0);
    for (std::size_t i = 0; i < counts.size(); ++i) to[i] += counts[i];
}

}  // namespace

std::string PrimitivesText(int primitives, const ListCounts& byList) {
    std::string text;
    // Counts {3, 2} give "3 + 2 primitives"; with no counts the total is shown instead, e.g. "1
    // primitive".
    for (std::size_t i = 0; i < byList.size(); ++i) text += (i ? " + " : "") + std::to_string(byList[i]);
    if (text.empty()) text = std::to_string(primitives);
    return text + (primitives == 1 ? " primitive" : " primitives");
}

std::string TextureName(const DrawnTexture& t) {
    return std::to_string(t.depth) + "-bit page (" + std::to_string(t.pageX) + ", " + std::to_string(t.pageY) + ")";
}

std::string PaletteName(int x, int y) { return "palette (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

DrawnOverlay::DrawnOverlay(const std::vector<drawing::DrawnList>& lists) {
    drawing::DrawnList all;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        all.primitives.insert(all.primitives.end(), lists[l].primitives.begin(), lists[l].primitives.end());
        // For each flattened primitive, the index of the list it came from; every per-list count
        // below is indexed by it.
        listOf_.insert(listOf_.end(), lists[l].primitives.size(), l);
    }
    primitives_ = all.primitives;
    lists_ = lists.size();
    // One texture per depth, page and words; its palettes are the uses that share them.
    for (const drawing::TextureUse& use : TexturesOf(all)) {
        // Recounts, per list, every primitive with this use's depth and page and with its palette,
        // or with no palette when the use has none.
        ListCounts byList(lists_, 0);
        for (std::size_t i = 0; i < primitives_.size(); ++i) {
            const drawing::TexturedPrimitive& p = primitives_[i];
            if (p.depth == use.depth && p.pageX == use.pageX && p.pageY == use.pageY && p.hasClut == use.hasClut &&
                (!p.hasClut || (p.clutX == use.clutX && p.clutY == use.clutY)))
                ++byList[listOf_[i]];
        }
        // Uses with the same depth, page and texel rectangle merge into one texture whose totals
        // add up; each such use with a palette also adds its line to the texture's palettes and to
        // a span, one without adds neither.
        auto same = std::find_if(textures_.begin(), textures_.end(), [&](const DrawnTexture& t) {
            return t.depth == use.depth && t.pageX == use.pageX && t.pageY == use.pageY && t.texels == use.texels;
        });
        if (same == textures_.end()) {
            textures_.push_back({use.depth, use.pageX, use.pageY, use.texels, {}, 0, {}});
            same = textures_.end() - 1;
        }
        same->primitives += use.primitives;
        AddCounts(same->byList, byList);
        if (!use.hasClut) continue;
        same->palettes.push_back({use.clutX, use.clutY, use.primitives, byList});
        // A 4-bit line is 16 words and an 8-bit one 256; spans merge only on the same position and
        // width, so a 4-bit and an 8-bit line at one place stay two spans.
        const int w = use.depth == 4 ? 16 : 256;
        auto span = std::find_if(spans_.begin(), spans_.end(), [&](const PaletteSpan& s) {
            return s.x == use.clutX && s.y == use.clutY && s.w == w;
        });
        if (span == spans_.end()) {
            spans_.push_back({use.clutX, use.clutY, w, use.depth, use.primitives, byList});
        } else {
            span->primitives += use.primitives;
            AddCounts(span->byList, byList);
        }
    }
    // Trimmed only after all merging, since AddCounts needs the counts still at their list
    // indexes.
    for (DrawnTexture& t : textures_) {
        KeepIfSeveral(t.byList);
        for (DrawnPalette& line : t.palettes) KeepIfSeveral(line.byList);
    }
    for (PaletteSpan& span : spans_) KeepIfSeveral(span.byList);
}

std::optional<std::size_t> DrawnOverlay::textureAt(std::int64_t x, std::int64_t y) const {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        const WordRect& r = textures_[i].texels;
        if (!Holds(r, x, y)) continue;
        const WordRect* best = found ? &textures_[*found].texels : nullptr;
        // Smallest area wins, ties keeping the earlier texture; areas are taken in 64 bits.
        if (!best || std::int64_t{r.w} * r.h < std::int64_t{best->w} * best->h) found = i;
    }
    return found;
}

std::optional<std::size_t> DrawnOverlay::paletteAt(std::int64_t x, std::int64_t y) const {
    // A 4-bit line is also the first 16 words of an 8-bit one: the shorter tells more.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const PaletteSpan& s = spans_[i];
        if (!Holds({s.x, s.y, s.w, 1}, x, y)) continue;
        if (!found || s.w < spans_[*found].w) found = i;
    }
    return found;
}

std::vector<DrawnPalette> DrawnOverlay::linesOn(const WordRect& region, int depth) const {
    std::vector<DrawnPalette> lines;
    // An empty region yields no lines; otherwise lines come in the order of their first
    // overlapping primitive, each with untrimmed counts at list indexes.
    if (region.w <= 0 || region.h <= 0) return lines;
    for (std::size_t i = 0; i < primitives_.size(); ++i) {
        const drawing::TexturedPrimitive& p = primitives_[i];
        if (p.depth != depth || !p.hasClut || !Overlap(p.texels, region)) continue;
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const DrawnPalette& l) { return l.x == p.clutX && l.y == p.clutY; });
        if (same == lines.end()) {
            lines.push_back({p.clutX, p.clutY, 0, ListCounts(lists_, 0)});
            same = lines.end() - 1;
        }
        ++same->primitives;
        ++same->byList[listOf_[i]];
    }
    return lines;
}

std::vector<DrawnPalette> DrawnOverlay::palettesWithin(const WordRect& region, int depth) const {
    std::vector<DrawnPalette> lines = linesOn(region, depth);
    for (DrawnPalette& line : lines) KeepIfSeveral(line.byList);
    // Most-used line first; stable, so equal counts keep first-appearance order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const DrawnPalette& a, const DrawnPalette& b) { return a.primitives > b.primitives; });
    return lines;
}

std::vector<DrawnPalette> DrawnOverlay::palettesAt(std::int64_t x, std::int64_t y) const {
    const std::optional<std::size_t> smallest = textureAt(x, y);
    // The depth is that of the smallest texture at the point; when that texture used no palette,
    // no lines are sought.
    if (!smallest || textures_[*smallest].palettes.empty()) return {};
    return palettesWithin({static_cast<int>(x), static_cast<int>(y), 1, 1}, textures_[*smallest].depth);
}

std::vector<DrawnPick> DrawnOverlay::picksAt(std::int64_t x, std::int64_t y) const {
    const std::optional<std::size_t> smallest = textureAt(x, y);
    if (!smallest) return {};
    std::vector<DrawnPick> picks;
    const int depth = textures_[*smallest].depth;
    for (const DrawnPalette& line : palettesAt(x, y)) {
        // A texture is one rectangle per line: the line's own, where a
        // texture through another line is smaller.
        std::optional<DrawnPick> best;
        for (std::size_t i = 0; i < textures_.size(); ++i) {
            const DrawnTexture& t = textures_[i];
            if (t.depth != depth || !Holds(t.texels, x, y)) continue;
            const auto used = std::find_if(t.palettes.begin(), t.palettes.end(),
                                           [&](const DrawnPalette& l) { return l.x == line.x && l.y == line.y; });
            if (used == t.palettes.end()) continue;
            const WordRect* shown = best ? &textures_[best->texture].texels : nullptr;
            if (!shown || std::int64_t{t.texels.w} * t.texels.h < std::int64_t{shown->w} * shown->h)
                best = DrawnPick{i, static_cast<std::size_t>(used - t.palettes.begin()), line};
        }
        if (best) picks.push_back(*best);
    }
    // With no line found, the smallest texture is picked with palette index 0 and an empty line.
    if (picks.empty()) picks.push_back({*smallest, 0, {}});
    return picks;
}

std::string DrawnOverlay::describeAt(std::int64_t x, std::int64_t y) const {
    if (const std::optional<std::size_t> i = textureAt(x, y)) {
        const DrawnTexture& t = textures_[*i];
        std::string text = "texture " + TextureName(t);
        const std::vector<DrawnPalette> lines = palettesAt(x, y);
        // Without lines the texture's own totals are shown; with them, each line's primitives at
        // the point are added up.
        int primitives = lines.empty() ? t.primitives : 0;
        ListCounts byList = lines.empty() ? t.byList : ListCounts{};
        for (std::size_t p = 0; p < lines.size(); ++p) {
            // Gives e.g. "texture 8-bit page (640, 256) palettes (0, 480), (0, 481), 12
            // primitives".
            text += (p == 0 ? lines.size() == 1 ? " palette (" : " palettes (" : ", (") + std::to_string(lines[p].x) +
                    ", " + std::to_string(lines[p].y) + ")";
            primitives += lines[p].primitives;
        }
        // By list over all the lines together, not line by line.
        if (!lines.empty()) {
            // The lines from palettesAt had their counts trimmed, losing the list indexes, so the
            // untrimmed counts come again from linesOn and are summed before trimming once.
            for (const DrawnPalette& line : linesOn({static_cast<int>(x), static_cast<int>(y), 1, 1}, t.depth))
                AddCounts(byList, line.byList);
            KeepIfSeveral(byList);
        }
        return text + ", " + PrimitivesText(primitives, byList);
    }
    // A point on no texture may still lie on a palette span; elsewhere the text is empty.
    if (const std::optional<std::size_t> i = paletteAt(x, y)) {
        const PaletteSpan& s = spans_[*i];
        return PaletteName(s.x, s.y) + " of " + std::to_string(s.depth) + "-bit textures, " +
               PrimitivesText(s.primitives, s.byList);
    }
    return {};
}

std::optional<DrawnChoice> ChoiceOf(const DrawnTexture& t, std::size_t palette, std::int64_t width,
                                    std::int64_t height) {
    // The texel rectangle is clamped to the width × height picture; a texture wholly outside gives
    // no choice.
    const std::int64_t x0 = std::clamp<std::int64_t>(t.texels.x, 0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(t.texels.y, 0, height);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{t.texels.x} + t.texels.w, 0, width);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{t.texels.y} + t.texels.h, 0, height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    DrawnChoice choice;
    choice.depth = t.depth;
    choice.region = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    if (!t.palettes.empty()) {
        // An index past the end takes the texture's last line; a texture without palettes leaves
        // the palette fields as DrawnChoice starts them.
        const DrawnPalette& line = t.palettes[std::min(palette, t.palettes.size() - 1)];
        choice.usePalette = true;
        choice.palX = line.x;
        choice.palY = line.y;
    }
    return choice;
}

// One colour for 4-bit textures, another for 8-bit, a third for any other depth; a span takes its
// depth's colour too.
std::uint32_t DrawnColour(int depth) { return depth == 4 ? 0x00DCFF : depth == 8 ? 0x5AFF5A : 0xFF6E28; }

std::vector<DrawnMark> DrawnMarks(const DrawnOverlay& overlay, ViewMode mode) {
    const ModeStep step = StepOf(mode);
    // Only x and width scale, by view pixels per word of the mode: at 2 view pixels per word,
    // texels at x 64, width 32 mark x 128, width 64; a palette span is one row high.
    const double scale = double(step.viewPixels) / step.words;
    std::vector<DrawnMark> marks;
    for (const DrawnTexture& t : overlay.textures())
        marks.push_back({t.texels.x * scale, double(t.texels.y), t.texels.w * scale, double(t.texels.h), DrawnColour(t.depth)});
    for (const PaletteSpan& s : overlay.paletteSpans())
        marks.push_back({s.x * scale, double(s.y), s.w * scale, 1.0, DrawnColour(s.depth)});
    return marks;
}

PixelRect ZoomedRect(const DrawnMark& mark, int zoom, std::int64_t left, std::int64_t top) {
    // Scaled by the zoom, rounded, shifted by the scroll offset, and kept at least one pixel wide
    // and high so thin marks still show.
    return {std::llround(mark.x * zoom) - left, std::llround(mark.y * zoom) - top,
            std::max<std::int64_t>(1, std::llround(mark.w * zoom)), std::max<std::int64_t>(1, std::llround(mark.h * zoom))};
}

void DrawMarks(const std::vector<DrawnMark>& marks, int zoom, std::int64_t left, std::int64_t top,
               std::uint32_t* pixels, std::int64_t width, std::int64_t height, std::ptrdiff_t stride) {
    // The edges of the rectangle [x0, x1] x [y0, y1], inclusive, inside the pixels.
    auto frame = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint32_t rgb) {
        // A frame wholly outside draws nothing; otherwise each edge is clipped to the pixels and
        // an edge lying outside them is skipped while the others are drawn.
        if (x1 < 0 || y1 < 0 || x0 >= width || y0 >= height) return;
        const std::int64_t cx0 = std::max<std::int64_t>(x0, 0), cx1 = std::min(x1, width - 1);
        const std::int64_t cy0 = std::max<std::int64_t>(y0, 0), cy1 = std::min(y1, height - 1);
        for (const std::int64_t y : {y0, y1})
            if (y >= 0 && y < height) std::fill(pixels + y * stride + cx0, pixels + y * stride + cx1 + 1, rgb);
        for (const std::int64_t x : {x0, x1})
            if (x >= 0 && x < width)
                for (std::int64_t y = cy0; y <= cy1; ++y) pixels[y * stride + x] = rgb;
    };
    for (const DrawnMark& mark : marks) {
        const PixelRect r = ZoomedRect(mark, zoom, left, top);
        // The dark frame sits one pixel outside the coloured one, which hugs the rectangle: for r
        // = {10, 20, 5, 3} the coloured frame runs x 9..15, y 19..23 and the dark one x 8..16, y
        // 18..24. Later marks draw over earlier ones.
        frame(r.x - 2, r.y - 2, r.x + r.w + 1, r.y + r.h + 1, kDrawnDark);
        frame(r.x - 1, r.y - 1, r.x + r.w, r.y + r.h, mark.rgb);
    }
}

}  // namespace hueloft
