/* A .COM program: the image alone, loaded at offset 100h behind the program segment prefix. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
tepimola_header_bytes = 0;
SECTIONS {
  . = 0x100;
  /* A .COM starts with its entry: it has no seal, and start.S sums no words. */
  /DISCARD/ : { *(.seal) *(.seal_end) }
  INCLUDE image.ld
  tepimola_sealed_words = 0;
}
