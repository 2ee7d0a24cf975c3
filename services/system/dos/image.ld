/* The sections of a DOS program in its one segment, from offset 100h on, behind the program
   segment prefix (INCLUDEd by program.ld and stub.ld): code first (the entry is its first
   byte; the packer's stub has its seal word before it), then the read-only and initialised
   data; what is zero at start, the memory reserve and the stack follow the file's image in the
   same segment. Each section lies in the file tepimola_header_bytes before its address less
   100h (a header's room). */
  .text : AT(ADDR(.text) - 0x100 + tepimola_header_bytes) {
    KEEP(*(.seal)) KEEP(*(.start)) *(.text .text.*)
  }
  .rodata : AT(ADDR(.rodata) - 0x100 + tepimola_header_bytes) { *(.rodata .rodata.*) }
  .data : AT(ADDR(.data) - 0x100 + tepimola_header_bytes) {
    . = ALIGN(4);
    tepimola_init_begin = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    tepimola_init_end = .;
    *(.data .data.*)
    /* Whole words: the stub's seal sums the image by words, the last one its own. */
    . = ALIGN(2);
    KEEP(*(.seal_end))
  }
  tepimola_image_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(16);
    tepimola_bss_begin = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(16);
    tepimola_bss_end = .;
  }
  /* The stack: the payload is decoded line by line, with no big frame anywhere. */
  tepimola_stack_top = tepimola_bss_end + 0x2000;
  ASSERT(tepimola_stack_top <= 0xFFF0, "the program does not fit in one 64 KB segment")
  ASSERT(tepimola_image_end <= 0xFF00, "a program holds at most 65280 bytes in its segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
