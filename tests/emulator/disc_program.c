/* A bare program booted from a disc: its PS-X EXE holds a TIM (a 4-bit
   texture and its palette line), which it uploads to the places the TIM
   names, and then only keeps showing the frame. The TIM lies in the EXE's
   bytes on the disc, so replacing it in the disc image changes what the
   program uploads the next time the disc boots. */

#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)
#define GPU_READY_FOR_COMMAND 0x04000000u
#define GPU_READY_FOR_DATA 0x10000000u

/* The TIM, as the build wrote it, word-aligned. */
__asm__(".section .rodata\n"
        ".balign 4\n"
        ".globl texture_tim\n"
        "texture_tim:\n"
        ".incbin \"disc_texture.tim\"\n"
        ".previous\n");
extern const unsigned int texture_tim[];

static void command(unsigned word) {
    while (!(GP1 & GPU_READY_FOR_COMMAND)) {
    }
    GP0 = word;
}

/* One block of the TIM: its length word, x and y, width and height in
   words, then the words; GP0 0xA0 takes them two to a write. Returns the
   word after the block. */
static const unsigned int *upload_block(const unsigned int *block) {
    const unsigned length = block[0];
    const unsigned place = block[1], size = block[2];
    const unsigned words = (size & 0xFFFFu) * (size >> 16);
    command(0xA0000000u);
    GP0 = place;
    GP0 = size;
    const unsigned int *pixels = block + 3;
    for (unsigned i = 0; i < (words + 1) / 2; ++i) {
        while (!(GP1 & GPU_READY_FOR_DATA)) {
        }
        GP0 = pixels[i];
    }
    return block + length / 4;
}

__attribute__((section(".text.start"), noreturn)) void start(void) {
    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000027u;                           /* 640 x 480, interlaced, NTSC, 15-bit */
    GP1 = 0x06000000u | 0xC60u << 12 | 0x260u;   /* horizontal range: 640 pixels */
    GP1 = 0x07000000u | 0x100u << 10 | 0x010u;   /* vertical range: 240 lines a field */
    GP1 = 0x05000000u;                           /* shown from (0, 0) */
    const unsigned int *block = texture_tim + 2;
    if (texture_tim[1] & 8u) block = upload_block(block); /* the palette block */
    upload_block(block);
    GP1 = 0x03000000u;                           /* display on */
    for (;;) {
        for (volatile unsigned wait = 0; wait < 100000; ++wait) {
        }
        GP1 = 0x03000001u;
        GP1 = 0x03000000u;
    }
}
