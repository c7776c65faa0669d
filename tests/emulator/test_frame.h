/* What the emulator test program draws into the frame buffer, and the picture
   the test puts over it. Plain C: the MIPS program draws from it and the host
   tool writes the expected frame buffers from it, so both agree by
   construction. */
#ifndef HUELOFT_TEST_FRAME_H
#define HUELOFT_TEST_FRAME_H

/* The shown area: 640 x 480 words from the frame buffer's corner. */
#define SHOWN_W 640
#define SHOWN_H 480

/* A block of 15-bit colours, with the state bit set in a diagonal band. */
#define PATTERN_X 64
#define PATTERN_Y 48
#define PATTERN_W 256
#define PATTERN_H 128

/* A 256-colour palette line, inside the shown area too. */
#define PALETTE_X 64
#define PALETTE_Y 400

/* The picture the test puts in, over part of the pattern and beside it. */
#define EDIT_X 288
#define EDIT_Y 112
#define EDIT_W 96
#define EDIT_H 80

static inline unsigned short pattern_word(unsigned x, unsigned y) {
    return (unsigned short)(((x * 5 + y * 3) & 31) | (((x >> 3) & 31) << 5) | (((y >> 2) & 31) << 10) |
                            (((x + y) & 64) << 9));
}

static inline unsigned short palette_word(unsigned i) {
    return (unsigned short)((i & 31) | (((i >> 3) & 31) << 5) | ((((255 - i) >> 3) & 31) << 10) |
                            ((i & 1) << 15));
}

/* Checks of 8 x 8 in two colours: easy to see and every position known. */
static inline unsigned short edit_word(unsigned x, unsigned y) {
    return (((x >> 3) ^ (y >> 3)) & 1) ? (unsigned short)(31 | (20 << 5)) : (unsigned short)(4 << 10 | 27 << 5);
}

/* A 4-bit texture of 64 x 64 texels (16 x 64 words) beside the shown area,
   two 16-colour palette lines and a 256-colour one below it. */
#define TEXTURE_X 640
#define TEXTURE_Y 0
#define TEXTURE_W 16
#define TEXTURE_H 64
#define CLUT_X 0
#define CLUT_A_Y 490
#define CLUT_B_Y 491
#define CLUT_8_Y 492

static inline unsigned short texture_word(unsigned x, unsigned y) {
    return (unsigned short)((x * 0x1111u + y * 0x0123u) ^ (y << 9));
}

/* Entry i of palette line y (16 entries for A and B, 256 for the 8-bit one). */
static inline unsigned short clut_word(unsigned i, unsigned y) {
    return (unsigned short)(((i * 2 + y) & 31) | (((i * 7) & 31) << 5) | (((y - CLUT_A_Y) * 11 & 31) << 10));
}

/* The drawing list, as it lies in RAM from LIST_BASE on: an ordering table
   of 8 entries (entry i at LIST_BASE + 4 i points at entry i - 1, entry 0
   ends the list; the GPU is sent entry 7 first) with packets of primitives
   linked in, from LIST_BASE + 0x40 on, each packet's header in the comment;
   some entries hold a chain of several packets. Every kind of textured
   primitive: flat and gouraud, three and four points, each at depths 4, 8
   and 15; rectangles of each size (variable, 1 x 1, 8 x 8, 16 x 16) taking
   their page from a draw mode word (0xE1) before them; one texture with two
   palettes; and untextured primitives between them. The program sets an
   empty drawing area first, so the GPU draws none of them and the frame
   buffer stays as uploaded. */
#define LIST_BASE 0x100000u
#define LIST_WORDS (0x2D0 / 4)
#define HEADER(words, next) (((unsigned)(words) << 24) | (next))
#define ENTRY(i) (LIST_BASE + 4u * (i))
#define XY(x, y) (((unsigned)(y) << 16) | (unsigned)(x))
#define UV(u, v, top) (((unsigned)(top) << 16) | ((unsigned)(v) << 8) | (unsigned)(u))
#define CLUT(x, y) (((unsigned)(y) << 6) | ((x) / 16))
#define PAGE(x, y, bits) ((x) / 64 | ((y) / 256) << 4 | (bits) << 7) /* bits: 0 4-bit, 1 8-bit, 2 15-bit */

static const unsigned int list_words[LIST_WORDS] = {
    /* 0x100000: the ordering table */
    0x00FFFFFFu, HEADER(0, 0x100128u), HEADER(0, 0x100108u), HEADER(0, 0x1000C4u),
    HEADER(0, 0x1000B0u), HEADER(0, 0x10009Cu), HEADER(0, 0x100068u), HEADER(0, 0x100040u),
    0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x100040: 0x2C, 4-bit quad in palette A */
    HEADER(9, ENTRY(6)), 0x2C808080u, XY(0, 0), UV(0, 0, CLUT(CLUT_X, CLUT_A_Y)), XY(64, 0), UV(63, 0, PAGE(640, 0, 0)),
    XY(0, 64), UV(0, 63, 0), XY(64, 64), UV(63, 63, 0),
    /* 0x100068: 0x3C, gouraud 4-bit quad of the same texture in palette B */
    HEADER(12, 0x100154u), 0x3C808080u, XY(0, 0), UV(8, 8, CLUT(CLUT_X, CLUT_B_Y)), 0x00404040u, XY(32, 0),
    UV(39, 8, PAGE(640, 0, 0)), 0x00202020u, XY(0, 16), UV(8, 23, 0), 0x00101010u, XY(32, 16), UV(39, 23, 0),
    /* 0x10009C: a draw mode, then 0x7C, a 16 x 16 rectangle */
    HEADER(4, ENTRY(4)), 0xE1000000u | PAGE(640, 0, 0), 0x7C808080u, XY(100, 100), UV(16, 32, CLUT(CLUT_X, CLUT_A_Y)),
    /* 0x1000B0: 0x64, a rectangle of 20 x 10 in that page */
    HEADER(4, ENTRY(3)), 0x64808080u, XY(10, 10), UV(0, 0, CLUT(CLUT_X, CLUT_B_Y)), XY(20, 10),
    /* 0x1000C4: 0x24, an 8-bit triangle, and 0x34, a gouraud 15-bit one */
    HEADER(16, 0x100198u), 0x24808080u, XY(0, 0), UV(0, 0, CLUT(CLUT_X, CLUT_8_Y)), XY(32, 0), UV(31, 0, PAGE(640, 0, 1)),
    XY(0, 16), UV(0, 15, 0), 0x34808080u, XY(0, 0), UV(0, 0, 0), 0x00404040u, XY(16, 0), UV(15, 0, PAGE(768, 0, 2)),
    0x00202020u, XY(0, 8), UV(0, 7, 0),
    /* 0x100108: an 8-bit draw mode, 0x74 (8 x 8) and 0x6C (1 x 1) */
    HEADER(7, 0x100288u), 0xE1000000u | PAGE(640, 0, 1), 0x74808080u, XY(40, 40), UV(32, 0, CLUT(CLUT_X, CLUT_8_Y)),
    0x6C808080u, XY(50, 50), UV(5, 6, CLUT(CLUT_X, CLUT_8_Y)),
    /* 0x100128: untextured: a triangle, a rectangle, a line */
    HEADER(10, ENTRY(0)), 0x20FF0000u, XY(0, 0), XY(8, 0), XY(0, 8), 0x6000FF00u, XY(0, 0), XY(8, 8),
    0x400000FFu, XY(0, 0), XY(9, 9),
    /* 0x100154 (after 0x100068): 0x24 and 0x34, 4-bit triangles in palettes A and B */
    HEADER(16, ENTRY(5)), 0x24808080u, XY(0, 0), UV(4, 0, CLUT(CLUT_X, CLUT_A_Y)), XY(32, 0), UV(35, 0, PAGE(640, 0, 0)),
    XY(0, 16), UV(4, 15, 0), 0x34808080u, XY(0, 0), UV(0, 40, CLUT(CLUT_X, CLUT_B_Y)), 0x00404040u, XY(16, 0),
    UV(15, 40, PAGE(640, 0, 0)), 0x00202020u, XY(0, 24), UV(0, 63, 0),
    /* 0x100198 (after 0x1000C4): 8-bit 0x34 (gouraud triangle), 0x2C and 0x3C */
    HEADER(30, 0x100214u), 0x34808080u, XY(0, 0), UV(2, 16, CLUT(CLUT_X, CLUT_8_Y)), 0x00404040u, XY(32, 0),
    UV(33, 16, PAGE(640, 0, 1)), 0x00202020u, XY(0, 16), UV(2, 31, 0),
    0x2C808080u, XY(0, 0), UV(0, 32, CLUT(CLUT_X, CLUT_8_Y)), XY(64, 0), UV(63, 32, PAGE(640, 0, 1)), XY(0, 32),
    UV(0, 63, 0), XY(64, 32), UV(63, 63, 0),
    0x3C808080u, XY(0, 0), UV(10, 0, CLUT(CLUT_X, CLUT_8_Y)), 0x00404040u, XY(10, 0), UV(20, 0, PAGE(640, 0, 1)),
    0x00202020u, XY(0, 5), UV(10, 5, 0), 0x00101010u, XY(10, 5), UV(20, 5, 0),
    /* 0x100214: 15-bit 0x24, 0x2E (a semi-transparent quad) and 0x3C */
    HEADER(28, ENTRY(2)), 0x24808080u, XY(0, 0), UV(0, 16, 0), XY(32, 0), UV(31, 16, PAGE(768, 0, 2)), XY(0, 32),
    UV(0, 47, 0), 0x2E808080u, XY(0, 0), UV(32, 0, 0), XY(32, 0), UV(63, 0, PAGE(768, 0, 2)), XY(0, 32), UV(32, 31, 0),
    XY(32, 32), UV(63, 31, 0),
    0x3C808080u, XY(0, 0), UV(100, 200, 0), 0x00404040u, XY(20, 0), UV(120, 200, PAGE(768, 0, 2)), 0x00202020u,
    XY(0, 55), UV(100, 255, 0), 0x00101010u, XY(20, 55), UV(120, 255, 0),
    /* 0x100288 (after 0x100108): a 15-bit draw mode and 0x7D (16 x 16, raw),
       then untextured: a gouraud quad and a poly-line with its end word */
    HEADER(17, ENTRY(1)), 0xE1000000u | PAGE(768, 256, 2), 0x7D808080u, XY(200, 200), UV(240, 240, 0),
    0x38FF0000u, XY(0, 0), 0x0000FF00u, XY(8, 0), 0x000000FFu, XY(0, 8), 0x00FFFFFFu, XY(8, 8),
    0x48FFFFFFu, XY(0, 0), XY(8, 0), XY(8, 8), 0x55555555u,
};

/* What the list's textured primitives sample, worked out by hand: command,
   kind, depth, page, palette line (x < 0: none), texels (x, y, w, h in
   words) and the address of the primitive's first word. In the order the
   GPU is sent them. */
struct drawn_primitive {
    unsigned command;
    const char *kind;
    int depth, page_x, page_y, clut_x, clut_y, x, y, w, h;
    unsigned address;
};
static const struct drawn_primitive drawn_primitives[] = {
    {0x2C, "polygon4", 4, 640, 0, CLUT_X, CLUT_A_Y, 640, 0, 16, 64, 0x100044u},
    {0x3C, "polygon4", 4, 640, 0, CLUT_X, CLUT_B_Y, 642, 8, 8, 16, 0x10006Cu},
    {0x24, "polygon3", 4, 640, 0, CLUT_X, CLUT_A_Y, 641, 0, 8, 16, 0x100158u},
    {0x34, "polygon3", 4, 640, 0, CLUT_X, CLUT_B_Y, 640, 40, 4, 24, 0x100174u},
    {0x7C, "rectangle", 4, 640, 0, CLUT_X, CLUT_A_Y, 644, 32, 4, 16, 0x1000A4u},
    {0x64, "rectangle", 4, 640, 0, CLUT_X, CLUT_B_Y, 640, 0, 5, 10, 0x1000B4u},
    {0x24, "polygon3", 8, 640, 0, CLUT_X, CLUT_8_Y, 640, 0, 16, 16, 0x1000C8u},
    {0x34, "polygon3", 15, 768, 0, -1, -1, 768, 0, 16, 8, 0x1000E4u},
    {0x34, "polygon3", 8, 640, 0, CLUT_X, CLUT_8_Y, 641, 16, 16, 16, 0x10019Cu},
    {0x2C, "polygon4", 8, 640, 0, CLUT_X, CLUT_8_Y, 640, 32, 32, 32, 0x1001C0u},
    {0x3C, "polygon4", 8, 640, 0, CLUT_X, CLUT_8_Y, 645, 0, 6, 6, 0x1001E4u},
    {0x24, "polygon3", 15, 768, 0, -1, -1, 768, 16, 32, 32, 0x100218u},
    {0x2E, "polygon4", 15, 768, 0, -1, -1, 800, 0, 32, 32, 0x100234u},
    {0x3C, "polygon4", 15, 768, 0, -1, -1, 868, 200, 21, 56, 0x100258u},
    {0x74, "rectangle", 8, 640, 0, CLUT_X, CLUT_8_Y, 656, 0, 4, 8, 0x100110u},
    {0x6C, "rectangle", 8, 640, 0, CLUT_X, CLUT_8_Y, 642, 6, 1, 1, 0x10011Cu},
    {0x7D, "rectangle", 15, 768, 256, -1, -1, 1008, 496, 16, 16, 0x100290u},
};
#define LIST_HEAD ENTRY(7)

#endif
