/* A program booted from a disc for the emulator test: it holds a TIM (16-bit,
   16 x 16 words at 640, 0), uploads the TIM's image block to the places its
   header names, shows the frame and keeps showing it. After tim-replace on
   the disc image, the same program uploads the new TIM's words. */
#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)

/* Two words of the pattern i * 0x0421 + 7 in one 32-bit word. */
#define W(i) ((((i) * 0x0421u + 7u) & 0x7FFFu) | ((((i) + 1) * 0x0421u + 7u) & 0x7FFFu) << 16)
#define ROW(r) W((r) * 16 + 0), W((r) * 16 + 2), W((r) * 16 + 4), W((r) * 16 + 6), W((r) * 16 + 8), \
               W((r) * 16 + 10), W((r) * 16 + 12), W((r) * 16 + 14)
/* Tag, flags (mode 2, no palette), then the image block: length, place, size, words. */
static const unsigned int tim[] = {
    0x10u, 0x2u, 12u + 16u * 16u * 2u, 640u, 16u << 16 | 16u,
    ROW(0), ROW(1), ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
    ROW(8), ROW(9), ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15)};

__attribute__((section(".text.start"), noreturn)) void start(void) {
    GP1 = 0x00000000u;                           /* reset */
    GP1 = 0x08000027u;                           /* 640 x 480, interlaced, NTSC, 15-bit */
    GP1 = 0x06000000u | 0xC60u << 12 | 0x260u;   /* horizontal range: 640 pixels */
    GP1 = 0x07000000u | 0x100u << 10 | 0x010u;   /* vertical range: 240 lines a field */
    GP1 = 0x05000000u;                           /* shown from (0, 0) */
    /* Read through a volatile pointer: the words are the disc's, not the compiler's. */
    const volatile unsigned int *t = tim;
    const unsigned words = (t[2] - 12u) / 4u;
    GP0 = 0xA0000000u;                           /* a rectangle from the CPU */
    GP0 = t[3];                                  /* y << 16 | x */
    GP0 = t[4];                                  /* h << 16 | w */
    for (unsigned i = 0; i < words; ++i) GP0 = t[5 + i];
    GP1 = 0x03000000u;                           /* display on */
    for (;;) {
        for (volatile unsigned wait = 0; wait < 100000; ++wait) {
        }
        GP1 = 0x03000001u;
        GP1 = 0x03000000u;
    }
}
