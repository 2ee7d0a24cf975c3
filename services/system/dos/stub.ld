/* The program without a payload, to which the packer appends one: an .EXE whose header names
   the image alone, so that DOS loads the image and never what follows it in the file, however
   large. The image is the .COM's own: the header sets CS to the program segment prefix
   (FFF0h paragraphs above the image, wrapping at 64 KB) and IP to the entry (102h, behind the
   seal word), and SS:SP to the top of the program's stack in the same segment, so the code runs exactly as the .COM does. The
   header is 32 bytes, so the image lies at file offset 20h. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
tepimola_header_bytes = 0x20;
SECTIONS {
  . = 0xE0;
  .header : AT(0) {
    SHORT(0x5A4D)                      /* MZ */
    SHORT(tepimola_exe_bytes % 512)    /* bytes in the last page, 0 for a whole one */
    SHORT((tepimola_exe_bytes + 511) / 512)  /* pages in the file's image */
    SHORT(0)                           /* relocations */
    SHORT(2)                           /* the header's size in paragraphs */
    SHORT(tepimola_exe_minimum)        /* paragraphs needed beyond the image */
    SHORT(0xFFFF)                      /* at most: all there is, as for a .COM */
    SHORT(0xFFF0)                      /* SS, relative to the image */
    SHORT(tepimola_stack_top)          /* SP */
    SHORT(0)                           /* checksum, unused */
    SHORT(_start)                      /* IP: behind the seal word */
    SHORT(0xFFF0)                      /* CS, relative to the image */
    SHORT(0x1C)                        /* the relocation table, empty */
    SHORT(0)                           /* overlay number */
    LONG(0)
  }
  INCLUDE image.ld
  /* The words start.S sums before anything else runs: the whole image, its seal word among
     them (set by the build's seal_dos_stub), so that the sum is 0. */
  tepimola_sealed_words = (tepimola_image_end - 0x100) / 2;
  tepimola_exe_bytes = tepimola_image_end - 0x100 + tepimola_header_bytes;
  /* The segment up to the top of the stack: the image starts 10h paragraphs into it. */
  tepimola_exe_minimum = (tepimola_stack_top + 15) / 16 - 0x10 - (tepimola_image_end - 0x100 + 15) / 16;
  ASSERT(SIZEOF(.header) == tepimola_header_bytes, "the header is 32 bytes")
}
