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

#endif
