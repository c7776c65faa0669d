/* The program as a BIOS ROM: code and constants from the reset vector
   (0xBFC00000, given on the command line with -Ttext) on, padded later to
   the ROM's 512 KiB. A ROM cannot be written, and both emulators start a
   content EXE by patching the ROM at offset 0x6990: the link refuses a
   program with writable data or with code reaching that far. */
ENTRY(reset)
SECTIONS {
  .text : {
    *(.text.reset)
    *(.text.start)
    *(.text .text.*)
    *(.rodata .rodata.*)
  }
  .data : { data_start = .; *(.data .data.* .sdata .sdata.*) data_end = .; }
  .bss : { bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) }
}
ASSERT(data_end == data_start && bss_end == bss_start,
       "the ROM program has writable globals (.data or .bss), which a ROM cannot hold")
ASSERT(SIZEOF(.text) <= 0x6990, "the ROM program reaches offset 0x6990, where the emulators patch the ROM")
