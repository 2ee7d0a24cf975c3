#pragma once

// The images an icon file holds, checked as Windows reads them: a PNG file whole, chunk by
// chunk; a bitmap whose header, palette, colours and transparency mask all fit in its bytes.

#include <optional>
#include <string>
#include <string_view>

namespace tepimola::tools {

// A PNG image starts with these eight bytes; any other image of an icon file is a bitmap.
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Why an image is refused: cut short (its end is missing) or damaged, and what is wrong, to
// follow the image's name ("ends inside a chunk").
struct ImageRefusal {
  bool cutShort = false;
  std::string what;
};

// Why `image`, a PNG file, is refused, or nothing when it is whole: its header (IHDR, 13 bytes)
// first, every chunk inside the image with its CRC right, image data (IDAT), and its end (IEND)
// last.
std::optional<ImageRefusal> PngRefusal(std::string_view image);

// Why `image`, a bitmap as an icon holds it (a BITMAPINFOHEADER or a later, longer one, its
// height twice the image's), is refused, or nothing when it is whole: a width and
// height of 1 to 65536, one plane, a depth of 1, 4, 8, 16, 24 or 32 bits, uncompressed, and
// bytes for the header, the palette, the colours and the mask.
std::optional<ImageRefusal> BitmapRefusal(std::string_view image);

}  // namespace tepimola::tools
