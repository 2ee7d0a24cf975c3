#pragma once

// An icon file (.ico) as a Windows program's icon resources take it: every image of it, a
// bitmap or PNG-compressed, byte for byte, with its entry of the icon group.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/packer_calls.h"

namespace tepimola::tools {

struct IconImage {
  // The entry's own fields, as the group (RT_GROUP_ICON) lists them.
  std::uint8_t width = 0;  // 0: 256
  std::uint8_t height = 0;
  std::uint8_t colors = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::string bytes;  // the image: a bitmap without its file header, or a PNG file
};

// An icon file holds at most this many bytes: far more than every size of an icon at every
// depth takes, and little enough for a resource section of a program under a few megabytes.
inline constexpr std::size_t kLargestIconFile = std::size_t{4} << 20;

// The images of an icon file's bytes, in its order; why it is none, or nothing.
struct IconReading {
  std::vector<IconImage> images;
  std::string refusal;  // empty when it was read
};
IconReading ReadIcon(std::string_view file);

// The icon file at `path`, read through `calls`; a file that cannot be read or is no icon
// file throws PackFailure naming it.
std::vector<IconImage> LoadIcon(const std::string& path, PackerCalls& calls);

}  // namespace tepimola::tools
