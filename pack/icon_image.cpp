#include "pack/icon_image.h"

#include <array>
#include <cstdint>
#include <utility>

namespace tepimola::tools {

namespace {

std::uint32_t Big(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// PNG's CRC-32 (the polynomial 0xEDB88320, reflected), by a table made at compile time. The
// check of a file's format needs nothing more, so the packer takes on no library for it.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    }
    table[n] = c;
  }
  return table;
}();

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char byte : bytes) {
    crc = kCrcTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8U);
  }
  return ~crc;
}

constexpr std::size_t kChunkFrame = 12;  // the length, the type and the CRC
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFFU;
constexpr std::uint32_t kHeaderLength = 13;

constexpr std::uint32_t kBitmapHeaderBytes = 40;
constexpr std::uint32_t kLargestSide = 65536;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::uint32_t kBitFields = 3;     // BI_BITFIELDS: three colour masks, 16 or 32 bits

// The bytes of one row of `width` pixels of `bits` each, in whole 32-bit words.
ImageRefusal Cut(std::string what) { return {true, std::move(what)}; }
ImageRefusal Damaged(std::string what) { return {false, std::move(what)}; }

std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bits) {
  return (width * bits + 31) / 32 * 4;
}

}  // namespace

std::optional<ImageRefusal> PngRefusal(std::string_view image) {
  bool data = false;
  for (std::size_t at = kPngSignature.size(); at < image.size();) {
    if (image.size() - at < kChunkFrame) {
      return Cut("ends inside a chunk");
    }
    const std::uint32_t length = Big(image, at);
    if (length > kLongestChunk || length > image.size() - at - kChunkFrame) {
      return Cut("has a chunk longer than what is left of it");
    }
    const std::string_view type = image.substr(at + 4, 4);
    if (at == kPngSignature.size() && (type != "IHDR" || length != kHeaderLength)) {
      return Damaged("does not start with its header (IHDR, 13 bytes)");
    }
    if (Crc32(image.substr(at + 4, 4 + length)) != Big(image, at + 8 + length)) {
      return Damaged("fails the CRC of its chunk " + std::string(type));
    }
    data = data || type == "IDAT";
    at += kChunkFrame + length;
    if (type == "IEND") {
      if (at != image.size()) {
        return Damaged("has bytes after its end (IEND)");
      }
      if (!data) {
        return Damaged("holds no image data (IDAT)");
      }
      return std::nullopt;
    }
  }
  return Cut("ends before its last chunk (IEND)");
}

std::optional<ImageRefusal> BitmapRefusal(std::string_view image) {
  if (image.size() < kBitmapHeaderBytes || Little(image, 0, 4) < kBitmapHeaderBytes ||
      Little(image, 0, 4) > image.size()) {
    return Damaged("has no header (BITMAPINFOHEADER) that fits in it");
  }
  const std::uint32_t header = Little(image, 0, 4);
  const auto width = static_cast<std::int32_t>(Little(image, 4, 4));
  const auto height = static_cast<std::int32_t>(Little(image, 8, 4));
  const std::uint32_t planes = Little(image, 12, 2);
  const std::uint32_t bits = Little(image, 14, 2);
  const std::uint32_t compression = Little(image, 16, 4);
  const std::uint32_t used = Little(image, 32, 4);
  // The height counts the colours' rows and the mask's: twice the image's.
  if (width <= 0 || height < 2 || static_cast<std::uint32_t>(width) > kLargestSide ||
      static_cast<std::uint32_t>(height) / 2 > kLargestSide) {
    return Damaged("has a size no icon has (" + std::to_string(width) + "x" +
                   std::to_string(height) + ", its mask's rows counted)");
  }
  if (planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return Damaged("has planes or a depth no bitmap has");
  }
  const bool fields = compression == kBitFields && (bits == 16 || bits == 32);
  if (compression != kUncompressed && !fields) {
    return Damaged("is compressed, which no icon is");
  }
  // A palette for up to 8 bits, the whole one unless it says how many it uses; beyond, only
  // the colours it says it uses.
  const std::uint64_t most = bits <= 8 ? std::uint64_t{1} << bits : 0;
  if (bits <= 8 && used > most) {
    return Damaged("has a palette of more colours than its depth holds");
  }
  const std::uint64_t palette = bits <= 8 && used == 0 ? most : used;
  const std::uint64_t rows = static_cast<std::uint32_t>(height) / 2;
  const std::uint64_t needed = std::uint64_t{header} +
                               (fields && header == kBitmapHeaderBytes ? 12 : 0) + palette * 4 +
                               rows * (RowBytes(static_cast<std::uint32_t>(width), bits) +
                                       RowBytes(static_cast<std::uint32_t>(width), 1));
  if (image.size() < needed) {
    return Cut("holds " + std::to_string(width) + "x" + std::to_string(rows) + " pixels of " +
               std::to_string(bits) + " bits, which take " + std::to_string(needed) +
               " bytes with its mask, not " + std::to_string(image.size()));
  }
  return std::nullopt;
}

}  // namespace tepimola::tools
