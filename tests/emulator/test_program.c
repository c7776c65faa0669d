/* A bare program for the emulator test: it draws the test frame into the
   frame buffer through the GPU's ports, shows it, and then only keeps
   showing what the frame buffer holds, so that a state loaded later shows as
   it stands. */
#include "test_frame.h"

#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)

typedef unsigned short (*WordAt)(unsigned x, unsigned y);

static unsigned short palette_at(unsigned x, unsigned y) {
    (void)y;
    return palette_word(x - PALETTE_X);
}

/* GP0 0xA0: a rectangle of words from the CPU, two words to a write. The
   emulator takes each write at once, so there is no status to wait for. */
static void copy_to_frame(unsigned x0, unsigned y0, unsigned w, unsigned h, WordAt word) {
    GP0 = 0xA0000000u;
    GP0 = (y0 << 16) | x0;
    GP0 = (h << 16) | w;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; x += 2)
            GP0 = word(x0 + x, y0 + y) | (unsigned)word(x0 + x + 1, y0 + y) << 16;
}

__attribute__((section(".text.start"), noreturn)) void start(void) {
    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000027u;                           /* 640 x 480, interlaced, NTSC, 15-bit */
    GP1 = 0x06000000u | 0xC60u << 12 | 0x260u;   /* horizontal range: 640 pixels */
    GP1 = 0x07000000u | 0x100u << 10 | 0x010u;   /* vertical range: 240 lines a field */
    GP1 = 0x05000000u;                           /* shown from (0, 0) */
    copy_to_frame(PATTERN_X, PATTERN_Y, PATTERN_W, PATTERN_H, pattern_word);
    copy_to_frame(PALETTE_X, PALETTE_Y, 256, 1, palette_at);
    GP1 = 0x03000000u;                           /* display on */
    /* The GPU plugin repaints the whole shown area from the frame buffer each
       time the display is turned back on, and not after a state is loaded:
       turning it off and on about once a frame shows whatever the frame
       buffer holds without writing to it. */
    for (;;) {
        for (volatile unsigned wait = 0; wait < 100000; ++wait) {
        }
        GP1 = 0x03000001u;
        GP1 = 0x03000000u;
    }
}
