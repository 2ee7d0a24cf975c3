#pragma once

// The resources of a Windows program (a PE32+ image) and the image with others in their place.
// The packer rewrites its stub's resource section: the section is rebuilt whole at its place,
// and what the linker puts behind it, the base relocations alone, moves up behind the new one.
// Nothing of the image refers to where the relocations lie but their data directory entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tepimola::tools {

struct Resource {
  std::uint16_t type = 0;  // RT_ICON 3, RT_GROUP_ICON 14, RT_VERSION 16, RT_MANIFEST 24
  std::uint16_t name = 0;
  std::uint16_t language = 0;
  std::string bytes;
};

// The resources of `image`, in the order of their tree; a PackFailure when it is no PE32+
// image with a resource section whose entries are all named by numbers.
std::vector<Resource> ResourcesOf(std::string_view image);

// `image` with `resources` as its resource section, the headers and the base relocations
// following it. A PackFailure when the image is not laid out so: its resource section and its
// base relocations last, nothing behind them in the file, no certificate table.
std::string WithResources(std::string_view image, std::vector<Resource> resources);

}  // namespace tepimola::tools
