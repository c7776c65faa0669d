/* A bare program for the emulator test: it draws the test frame into the
   frame buffer through the GPU's ports, uploads a texture and its palettes,
   lays a drawing list into RAM and sends it by DMA (linked-list mode), shows
   the frame, and then only keeps showing what the frame buffer holds, so
   that a state loaded later shows as it stands, sending the same list again
   each time. Built twice: as a PS-X EXE for pcsxr, and with HUELOFT_ROM as
   a BIOS ROM of its own, started at the reset vector, for Mednafen and
   Beetle PSX. A ROM cannot be written: no writable globals here, only
   locals and constants. */
#include "test_frame.h"

#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)
#define DMA2_MADR (*(volatile unsigned int *)0x1F8010A0)
#define DMA2_BCR (*(volatile unsigned int *)0x1F8010A4)
#define DMA2_CHCR (*(volatile unsigned int *)0x1F8010A8)
#define DPCR (*(volatile unsigned int *)0x1F8010F0)
#define GPU_READY_FOR_COMMAND 0x04000000u
#define GPU_READY_FOR_DATA 0x10000000u

typedef unsigned short (*WordAt)(unsigned x, unsigned y);

static unsigned short palette_at(unsigned x, unsigned y) {
    (void)y;
    return palette_word(x - PALETTE_X);
}

static unsigned short texture_at(unsigned x, unsigned y) { return texture_word(x - TEXTURE_X, y - TEXTURE_Y); }
static unsigned short clut_at(unsigned x, unsigned y) { return clut_word(x - CLUT_X, y); }

/* The GPU's handshake as Mednafen and Beetle keep it: "ready for a command"
   only while no command is under way and its queue is empty, "ready for
   data" while a copy takes words. So a command word waits for the first, its
   parameter words follow at once, and each pixel word waits for the second
   (pcsxr always says ready). */
static void command(unsigned word) {
    while (!(GP1 & GPU_READY_FOR_COMMAND)) {
    }
    GP0 = word;
}

/* GP0 0xA0: a rectangle of words from the CPU, two words to a write. */
static void copy_to_frame(unsigned x0, unsigned y0, unsigned w, unsigned h, WordAt word) {
    command(0xA0000000u);
    GP0 = (y0 << 16) | x0;
    GP0 = (h << 16) | w;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; x += 2) {
            const unsigned pair = word(x0 + x, y0 + y) | (unsigned)word(x0 + x + 1, y0 + y) << 16;
            while (!(GP1 & GPU_READY_FOR_DATA)) {
            }
            GP0 = pair;
        }
}

/* Channel 2 in linked-list mode from the table's last entry, once the list
   sent before is through (with a deadline: a list never sent is no reason
   to stop showing the frame). */
static void send_list(void) {
    for (unsigned wait = 0; (DMA2_CHCR & 0x01000000u) && wait < 1000000; ++wait) {
    }
    DMA2_MADR = LIST_HEAD;
    DMA2_BCR = 0;
    DMA2_CHCR = 0x01000401u;
}

#ifdef HUELOFT_ROM
/* The reset vector: no BIOS has set a stack, so this sets one and calls the
   program, which first writes the RAM and ROM bus settings the console's own
   ROM writes at start-up. */
__asm__(".section .text.reset, \"ax\"\n"
        ".set noreorder\n"
        ".globl reset\n"
        "reset:\n"
        "  lui $sp, 0x801F\n"
        "  j start\n"
        "  ori $sp, $sp, 0xFF00\n"
        ".set reorder\n"
        ".previous\n");
#define RAM_SIZE (*(volatile unsigned int *)0x1F801060)
#define BIOS_DELAY (*(volatile unsigned int *)0x1F801010)
#endif

__attribute__((section(".text.start"), noreturn)) void start(void) {
#ifdef HUELOFT_ROM
    RAM_SIZE = 0x00000B88u;   /* 2 MiB of RAM, as the console's ROM sets it */
    BIOS_DELAY = 0x0013243Fu; /* the ROM's bus timing, likewise */
#endif
    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000027u;                           /* 640 x 480, interlaced, NTSC, 15-bit */
    GP1 = 0x06000000u | 0xC60u << 12 | 0x260u;   /* horizontal range: 640 pixels */
    GP1 = 0x07000000u | 0x100u << 10 | 0x010u;   /* vertical range: 240 lines a field */
    GP1 = 0x05000000u;                           /* shown from (0, 0) */
    copy_to_frame(PATTERN_X, PATTERN_Y, PATTERN_W, PATTERN_H, pattern_word);
    copy_to_frame(PALETTE_X, PALETTE_Y, 256, 1, palette_at);
    copy_to_frame(TEXTURE_X, TEXTURE_Y, TEXTURE_W, TEXTURE_H, texture_at);
    copy_to_frame(CLUT_X, CLUT_A_Y, 16, 1, clut_at);
    copy_to_frame(CLUT_X, CLUT_B_Y, 16, 1, clut_at);
    copy_to_frame(CLUT_X, CLUT_8_Y, 256, 1, clut_at);
    /* A drawing area far from every vertex of the list: the GPU reads the
       list and draws nothing, so the frame buffer stays as uploaded. */
    command(0xE3000000u | 500u << 10 | 1000u);  /* top left: 1000, 500 */
    command(0xE4000000u | 511u << 10 | 1023u);  /* bottom right: 1023, 511 */
    command(0xE5000000u);                       /* no offset */
    volatile unsigned int *list = (volatile unsigned int *)(0x80000000u | LIST_BASE);
    for (unsigned i = 0; i < LIST_WORDS; ++i) list[i] = list_words[i];
    GP1 = 0x04000002u;                           /* DMA: CPU to GP0 */
    DPCR |= 0x800u;                              /* channel 2 on */
    send_list();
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
        send_list();
    }
}
