/* A .COM program: the image alone, loaded at offset 100h behind the program segment prefix. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
tepimola_header_bytes = 0;
SECTIONS {
  . = 0x100;
  INCLUDE image.ld
}
