#pragma once

// An icon file (.ico) as a publisher brings one: 16x16 and 32x32 bitmaps of 32 bits and a
// 256x256 PNG-compressed image, laid out as icon editors write them (the images in order right
// behind the directory), made here byte for byte.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tepimola::testing {

namespace icon_detail {

inline void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFFU);
  }
}

inline void PutBig(std::string& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFFU);
  }
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

inline void Chunk(std::string& png, const std::string& type, const std::string& data) {
  PutBig(png, static_cast<std::uint32_t>(data.size()));
  png += type + data;
  PutBig(png, Crc32(type + data));
}

// A bitmap image as an icon holds it: its header (twice the height, for the mask), the colours
// bottom up, then the transparency mask.
inline std::string Bitmap(std::uint32_t side, std::uint32_t colour) {
  std::string image;
  Put(image, 40, 4);
  Put(image, side, 4);
  Put(image, side * 2, 4);
  Put(image, 1, 2);
  Put(image, 32, 2);
  image += std::string(24, '\0');
  for (std::uint32_t i = 0; i < side * side; ++i) {
    Put(image, colour, 4);
  }
  image += std::string((side + 31) / 32 * 4 * side, '\0');
  return image;
}

// A PNG of RGBA pixels, its data deflated in stored blocks.
inline std::string Png(std::uint32_t side, std::uint32_t colour) {
  std::string raw;
  for (std::uint32_t y = 0; y < side; ++y) {
    raw += '\0';
    for (std::uint32_t x = 0; x < side; ++x) {
      PutBig(raw, colour);
    }
  }
  std::string zlib = "\x78\x01";
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    zlib += static_cast<char>(at + length == raw.size() ? 1 : 0);
    Put(zlib, static_cast<std::uint32_t>(length), 2);
    Put(zlib, static_cast<std::uint32_t>(~length & 0xFFFFU), 2);
    zlib += raw.substr(at, length);
  }
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  PutBig(zlib, b << 16 | a);
  std::string header;
  PutBig(header, side);
  PutBig(header, side);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace icon_detail

inline std::string IconFile() {
  using namespace icon_detail;
  const std::vector<std::pair<std::uint32_t, std::string>> images = {
      {16, Bitmap(16, 0xFF2060C0U)}, {32, Bitmap(32, 0xFF2060C0U)}, {256, Png(256, 0x2060C0FFU)}};
  std::string file;
  Put(file, 0, 2);
  Put(file, 1, 2);
  Put(file, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t at = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [side, bytes] : images) {
    file += static_cast<char>(side == 256 ? 0 : side);
    file += static_cast<char>(side == 256 ? 0 : side);
    file += '\0';
    file += '\0';
    Put(file, 1, 2);
    Put(file, 32, 2);
    Put(file, static_cast<std::uint32_t>(bytes.size()), 4);
    Put(file, at, 4);
    at += static_cast<std::uint32_t>(bytes.size());
  }
  for (const auto& image : images) {
    file += image.second;
  }
  return file;
}

}  // namespace tepimola::testing
