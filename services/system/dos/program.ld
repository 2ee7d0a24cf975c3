/* A .COM program: one segment, loaded at offset 100h behind the program segment prefix, code
   first (the entry is its first byte), then the read-only and initialised data; what is zero at
   start, the memory reserve and the stack follow the file's image in the same segment. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { KEEP(*(.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    . = ALIGN(4);
    tepimola_init_begin = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    tepimola_init_end = .;
    *(.data .data.*)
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
  ASSERT(tepimola_image_end <= 0xFF00, "a .COM file holds at most 65280 bytes")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
