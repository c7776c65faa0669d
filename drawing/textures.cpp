/*
 * Works out what VRAM the textured primitives of the found drawing lists read. TexturedPrimitives
 * replays a walked list's commands in order, carrying a DrawMode that 0xE1 commands set and
 * textured polygons update. For each textured polygon or rectangle it takes the u/v bounds and
 * passes them with the mode to Describe, which turns them into a page, a depth, a palette line and
 * a rectangle of words. DrawnLists runs FindListHeads, WalkList and TexturedPrimitives over a
 * whole RAM image, and TexturesOf merges one list's primitives by the texture they share.
 */
#include "textures.h"

#include <algorithm>

#include "list_find.h"

namespace hueloft::drawing {

namespace {

// The draw mode's texture bits (0xE1, or a polygon's page half-word).
struct DrawMode {
    std::uint32_t bits = 0;
    // Bits 0-3 pick one of sixteen 64-word columns and bit 4 one of two 256-row bands: bits 0x13
    // give (192, 256).
    int pageX() const { return static_cast<int>(bits & 15) * 64; }
    int pageY() const { return static_cast<int>((bits >> 4) & 1) * 256; }
    int depth() const {
        const unsigned d = (bits >> 7) & 3;
        return d == 0 ? 4 : d == 1 ? 8 : 15;  // 3 is reserved and reads as 15
    }
    bool flipX() const { return bits & (1u << 12); }
    bool flipY() const { return bits & (1u << 13); }
};

// Texel columns to VRAM words at a depth: four or two texels a word, or one.
int WordOf(int u, int depth) { return depth == 4 ? u / 4 : depth == 8 ? u / 2 : u; }

TexturedPrimitive Describe(std::uint32_t address, std::uint8_t opcode, const DrawMode& mode, std::uint32_t clutWord,
                           int u0, int u1, int v0, int v1) {
    TexturedPrimitive p;
    p.address = address;
    p.command = opcode;
    p.depth = mode.depth();
    p.pageX = mode.pageX();
    p.pageY = mode.pageY();
    // Only 4- and 8-bit textures index a palette. At 15 bits clutX and clutY stay 0.
    p.hasClut = p.depth != 15;
    if (p.hasClut) {
        // The palette id is the top half of the word. Bits 0-5 give x in steps of 16 words and
        // bits 6-14 give y, so id 0x0041 gives (16, 1).
        const std::uint32_t id = clutWord >> 16;
        p.clutX = static_cast<int>(id & 63) * 16;
        p.clutY = static_cast<int>((id >> 6) & 511);
    }
    // Inclusive u bounds become inclusive word bounds, hence the +1: at 4 bits, u 0..63 gives
    // words 0..15 and a width of 16. v maps straight to rows.
    const int x0 = WordOf(u0, p.depth), x1 = WordOf(u1, p.depth);
    p.texels = {p.pageX + x0, p.pageY + v0, x1 - x0 + 1, v1 - v0 + 1};
    return p;
}

}  // namespace

const char* NameOf(TexturedKind kind) {
    switch (kind) {
        case TexturedKind::Polygon3: return "polygon3";
        case TexturedKind::Polygon4: return "polygon4";
        case TexturedKind::Rectangle: return "rectangle";
    }
    return "";
}

DrawnList TexturedPrimitives(const RamView& ram, const WalkedList& list) {
    DrawnList drawn;
    drawn.start = list.start;
    DrawMode mode;
    for (const DrawCommand& c : list.commands) {
        const GpuCommand& command = CommandOf(c.opcode);
        const auto word = [&](int i) { return ram.word(c.address + 4 * static_cast<std::uint32_t>(i)); };
        if (command.kind == CommandKind::DrawMode) {
            // The opcode byte and the bits above 13 are dropped from the mode.
            mode.bits = word(0) & 0x3FFF;
            continue;
        }
        if (!command.textured) continue;
        if (command.kind == CommandKind::Polygon) {
            // The second vertex's u/v word carries the page in its top half.
            mode.bits = (mode.bits & ~0x9FFu) | ((word(TexcoordWord(command, 1)) >> 16) & 0x9FF);
            // The bounds start inverted so the first vertex sets them. They stay within 0..255
            // because u and v are bytes.
            int u0 = 255, u1 = 0, v0 = 255, v1 = 0;
            for (int v = 0; v < command.vertices(); ++v) {
                const std::uint32_t uv = word(TexcoordWord(command, v));
                const int u = static_cast<int>(uv & 0xFF), t = static_cast<int>((uv >> 8) & 0xFF);
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, t), v1 = std::max(v1, t);
            }
            // The palette id is the top half of the first vertex's u/v word.
            TexturedPrimitive p = Describe(c.address, c.opcode, mode, word(TexcoordWord(command, 0)), u0, u1, v0, v1);
            p.kind = command.quad ? TexturedKind::Polygon4 : TexturedKind::Polygon3;
            drawn.primitives.push_back(p);
        } else if (command.kind == CommandKind::Rectangle) {
            const std::uint32_t uv = word(2);
            // A side of 0 means the size is read from the fourth word: 10 bits of width and 9 bits
            // of height.
            int w = command.side, h = command.side;
            if (command.side == 0) {
                const std::uint32_t size = word(3);
                w = static_cast<int>(size & 0x3FF);
                h = static_cast<int>((size >> 16) & 0x1FF);
            }
            if (w == 0 || h == 0) continue;  // draws nothing
            const int u = static_cast<int>(uv & 0xFF), v = static_cast<int>((uv >> 8) & 0xFF);
            // Coordinates run backwards on a flipped axis; they stay inside the page's 256.
            const int u0 = mode.flipX() ? std::max(0, u - w + 1) : u, u1 = mode.flipX() ? u : std::min(255, u + w - 1);
            const int v0 = mode.flipY() ? std::max(0, v - h + 1) : v, v1 = mode.flipY() ? v : std::min(255, v + h - 1);
            // A rectangle carries its palette id in the top half of its u/v word, so that word
            // serves as the CLUT word.
            TexturedPrimitive p = Describe(c.address, c.opcode, mode, uv, u0, u1, v0, v1);
            p.kind = TexturedKind::Rectangle;
            drawn.primitives.push_back(p);
        }
    }
    return drawn;
}

std::vector<DrawnList> DrawnLists(ConstBytes ram) {
    // A RAM image of the wrong size gives no lists, instead of the exception RamView would throw.
    if (ram.size != kMainRamBytes) return {};
    const RamView view(ram);
    std::vector<DrawnList> lists;
    // Lists come in FindListHeads's order. A walk that stopped at a fault still gives the
    // primitives read before it.
    for (const std::uint32_t head : FindListHeads(view)) lists.push_back(TexturedPrimitives(view, WalkList(view, head)));
    return lists;
}

std::vector<TextureUse> TexturesOf(const DrawnList& list) {
    std::vector<TextureUse> uses;
    for (const TexturedPrimitive& p : list.primitives) {
        // Two primitives share a use when their depth and page match and, at paletted depths,
        // their palette line too. 15-bit uses ignore clutX and clutY.
        auto same = std::find_if(uses.begin(), uses.end(), [&](const TextureUse& u) {
            return u.depth == p.depth && u.pageX == p.pageX && u.pageY == p.pageY && u.hasClut == p.hasClut &&
                   (!p.hasClut || (u.clutX == p.clutX && u.clutY == p.clutY));
        });
        if (same == uses.end()) {
            uses.push_back({p.depth, p.pageX, p.pageY, p.hasClut, p.clutX, p.clutY, p.texels, 1});
            continue;
        }
        WordRect& r = same->texels;
        // The union is the bounding box: {0,0,4,4} and {10,2,2,2} give a right edge of 12 and a
        // bottom of 4, so {0,0,12,4}. The words between the two are included.
        const int x1 = std::max(r.x + r.w, p.texels.x + p.texels.w), y1 = std::max(r.y + r.h, p.texels.y + p.texels.h);
        r.x = std::min(r.x, p.texels.x);
        r.y = std::min(r.y, p.texels.y);
        r.w = x1 - r.x;
        r.h = y1 - r.y;
        ++same->primitives;
    }
    return uses;
}

}  // namespace hueloft::drawing
