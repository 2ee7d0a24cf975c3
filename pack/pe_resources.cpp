#include "pack/pe_resources.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "pack/pack_request.h"

namespace tepimola::tools {

namespace {

constexpr std::size_t kDirectoryBytes = 16;
constexpr std::size_t kEntryBytes = 8;
constexpr std::size_t kDataEntryBytes = 16;
constexpr std::uint32_t kSubdirectory = 0x80000000U;
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kResourceDirectory = 2;
constexpr std::size_t kSecurityDirectory = 4;
constexpr std::size_t kRelocationDirectory = 5;
// A branch of the tree deeper than type, name and language is none a program holds.
constexpr int kLevels = 3;

[[noreturn]] void Refuse(const std::string& why) {
  throw PackFailure{"the Windows program this packer carries " + why};
}

std::uint32_t Get(std::string_view bytes, std::size_t at, std::size_t count) {
  if (at > bytes.size() || count > bytes.size() - at) {
    Refuse("is cut short in its headers or resources");
  }
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void Set(std::string& bytes, std::size_t at, std::size_t count, std::uint32_t value) {
  for (std::size_t i = 0; i < count; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
  }
}

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

struct Section {
  std::size_t header = 0;  // where its header lies in the image
  std::uint32_t virtualSize = 0;
  std::uint32_t address = 0;
  std::uint32_t rawBytes = 0;
  std::uint32_t rawAt = 0;
};

// Where a PE32+ image keeps what the rewrite needs.
struct Layout {
  std::size_t optional = 0;     // the optional header
  std::size_t directories = 0;  // its data directory
  std::uint32_t directoryCount = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::vector<Section> sections;
  std::size_t resources = 0;  // the resource section's index
};

Layout LayoutOf(std::string_view image) {
  Layout layout;
  if (Get(image, 0, 2) != 0x5A4D) {
    Refuse("is no Windows program");
  }
  const std::uint32_t pe = Get(image, 0x3C, 4);
  if (Get(image, pe, 4) != 0x00004550U) {
    Refuse("is no Windows program");
  }
  const std::uint32_t sectionCount = Get(image, pe + 6, 2);
  const std::uint32_t optionalBytes = Get(image, pe + 20, 2);
  layout.optional = pe + 24;
  if (Get(image, layout.optional, 2) != 0x20B) {
    Refuse("is no 64-bit Windows program");
  }
  if (Get(image, pe + 12, 4) != 0) {
    Refuse("carries a symbol table behind its sections");
  }
  layout.sectionAlignment = Get(image, layout.optional + 32, 4);
  layout.fileAlignment = Get(image, layout.optional + 36, 4);
  layout.directoryCount = Get(image, layout.optional + 108, 4);
  layout.directories = layout.optional + 112;
  if (layout.directoryCount <= kRelocationDirectory || layout.sectionAlignment == 0 ||
      layout.fileAlignment == 0 || 112 + 8 * layout.directoryCount > optionalBytes) {
    Refuse("has no data directory for its resources");
  }
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    Section section;
    section.header = layout.optional + optionalBytes + i * kSectionHeaderBytes;
    section.virtualSize = Get(image, section.header + 8, 4);
    section.address = Get(image, section.header + 12, 4);
    section.rawBytes = Get(image, section.header + 16, 4);
    section.rawAt = Get(image, section.header + 20, 4);
    layout.sections.push_back(section);
  }
  const std::uint32_t resourcesAt = Get(image, layout.directories + 8 * kResourceDirectory, 4);
  const auto found = std::find_if(layout.sections.begin(), layout.sections.end(),
                                  [&](const Section& s) { return s.address == resourcesAt; });
  if (resourcesAt == 0 || found == layout.sections.end()) {
    Refuse("has no resource section");
  }
  layout.resources = static_cast<std::size_t>(found - layout.sections.begin());
  return layout;
}

std::string_view SectionBytes(std::string_view image, const Section& section) {
  if (section.rawAt > image.size() || section.rawBytes > image.size() - section.rawAt) {
    Refuse("is cut short in a section");
  }
  return image.substr(section.rawAt, section.rawBytes);
}

void ReadTree(std::string_view image, const Section& section, std::uint32_t at, int level,
              std::array<std::uint16_t, kLevels>& path, std::vector<Resource>& out) {
  const std::string_view tree = SectionBytes(image, section);
  const std::uint32_t named = Get(tree, at + 12, 2);
  const std::uint32_t numbered = Get(tree, at + 14, 2);
  if (named != 0) {
    Refuse("has resources named by text");
  }
  for (std::uint32_t i = 0; i < numbered; ++i) {
    const std::size_t entry = at + kDirectoryBytes + i * kEntryBytes;
    path[static_cast<std::size_t>(level)] = static_cast<std::uint16_t>(Get(tree, entry, 4));
    const std::uint32_t target = Get(tree, entry + 4, 4);
    const bool subdirectory = (target & kSubdirectory) != 0;
    if (subdirectory != (level + 1 < kLevels)) {
      Refuse("has a resource tree of another shape than type, name and language");
    }
    if (subdirectory) {
      ReadTree(image, section, target & ~kSubdirectory, level + 1, path, out);
      continue;
    }
    const std::uint32_t address = Get(tree, target, 4);
    const std::uint32_t bytes = Get(tree, target + 4, 4);
    if (address < section.address || address - section.address > tree.size() ||
        bytes > tree.size() - (address - section.address)) {
      Refuse("has a resource outside its resource section");
    }
    out.push_back(
        {path[0], path[1], path[2], std::string(tree.substr(address - section.address, bytes))});
  }
}

void PutDirectory(std::string& out, std::size_t entries) {
  out += std::string(12, '\0');
  out += '\0';
  out += '\0';
  out += static_cast<char>(entries & 0xFFU);
  out += static_cast<char>(entries >> 8U);
}

void PutEntry(std::string& out, std::uint32_t name, std::uint32_t target) {
  const std::size_t at = out.size();
  out += std::string(kEntryBytes, '\0');
  Set(out, at, 4, name);
  Set(out, at + 4, 4, target);
}

// The resource section's bytes for a section at `address`: the directories level by level,
// then the data entries, then the data, each on an 8-byte boundary.
std::string BuildTree(const std::vector<Resource>& resources, std::uint32_t address) {
  // Counts of types, of names in each type and of languages in each name, in order.
  std::vector<std::size_t> typeStarts;
  std::vector<std::size_t> nameStarts;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    if (i == 0 || resources[i].type != resources[i - 1].type) {
      typeStarts.push_back(i);
    }
    if (i == 0 || resources[i].type != resources[i - 1].type ||
        resources[i].name != resources[i - 1].name) {
      nameStarts.push_back(i);
    }
  }
  const auto namesOfType = [&](std::size_t t) {
    const std::size_t end = t + 1 < typeStarts.size() ? typeStarts[t + 1] : resources.size();
    return std::count_if(nameStarts.begin(), nameStarts.end(),
                         [&](std::size_t n) { return n >= typeStarts[t] && n < end; });
  };
  const auto languagesOfName = [&](std::size_t n) {
    return (n + 1 < nameStarts.size() ? nameStarts[n + 1] : resources.size()) - nameStarts[n];
  };
  const std::size_t rootBytes = kDirectoryBytes + kEntryBytes * typeStarts.size();
  const std::size_t typesBytes =
      kDirectoryBytes * typeStarts.size() + kEntryBytes * nameStarts.size();
  const std::size_t namesBytes =
      kDirectoryBytes * nameStarts.size() + kEntryBytes * resources.size();
  const std::size_t dataEntriesAt = rootBytes + typesBytes + namesBytes;
  std::string out;
  PutDirectory(out, typeStarts.size());
  std::size_t typeAt = rootBytes;
  for (std::size_t t = 0; t < typeStarts.size(); ++t) {
    PutEntry(out, resources[typeStarts[t]].type,
             static_cast<std::uint32_t>(typeAt) | kSubdirectory);
    typeAt += kDirectoryBytes + kEntryBytes * static_cast<std::size_t>(namesOfType(t));
  }
  std::size_t nameAt = rootBytes + typesBytes;
  std::size_t n = 0;
  for (std::size_t t = 0; t < typeStarts.size(); ++t) {
    const auto names = static_cast<std::size_t>(namesOfType(t));
    PutDirectory(out, names);
    for (std::size_t k = 0; k < names; ++k, ++n) {
      PutEntry(out, resources[nameStarts[n]].name,
               static_cast<std::uint32_t>(nameAt) | kSubdirectory);
      nameAt += kDirectoryBytes + kEntryBytes * languagesOfName(n);
    }
  }
  for (n = 0; n < nameStarts.size(); ++n) {
    PutDirectory(out, languagesOfName(n));
    for (std::size_t r = nameStarts[n]; r < nameStarts[n] + languagesOfName(n); ++r) {
      PutEntry(out, resources[r].language,
               static_cast<std::uint32_t>(dataEntriesAt + kDataEntryBytes * r));
    }
  }
  std::size_t dataAt =
      AlignUp(static_cast<std::uint32_t>(dataEntriesAt + kDataEntryBytes * resources.size()), 8);
  for (const Resource& resource : resources) {
    const std::size_t at = out.size();
    out += std::string(kDataEntryBytes, '\0');
    Set(out, at, 4, address + static_cast<std::uint32_t>(dataAt));
    Set(out, at + 4, 4, static_cast<std::uint32_t>(resource.bytes.size()));
    dataAt = AlignUp(static_cast<std::uint32_t>(dataAt + resource.bytes.size()), 8);
  }
  for (const Resource& resource : resources) {
    out.resize(AlignUp(static_cast<std::uint32_t>(out.size()), 8), '\0');
    out += resource.bytes;
  }
  return out;
}

}  // namespace

std::vector<Resource> ResourcesOf(std::string_view image) {
  const Layout layout = LayoutOf(image);
  std::vector<Resource> resources;
  std::array<std::uint16_t, kLevels> path{};
  ReadTree(image, layout.sections[layout.resources], 0, 0, path, resources);
  return resources;
}

std::string WithResources(std::string_view image, std::vector<Resource> resources) {
  const Layout layout = LayoutOf(image);
  const std::size_t r = layout.resources;
  const std::uint32_t relocationsAt = Get(image, layout.directories + 8 * kRelocationDirectory, 4);
  // Behind the resources, the base relocations alone, or nothing; behind the last section,
  // nothing in the file.
  const std::size_t last = layout.sections.size() - 1;
  if (r + 1 < last || (r + 1 == last && layout.sections[last].address != relocationsAt)) {
    Refuse("has sections behind its resources other than its base relocations");
  }
  if (Get(image, layout.directories + 8 * kSecurityDirectory, 4) != 0) {
    Refuse("is signed already");
  }
  for (std::uint32_t d = 0; d < layout.directoryCount; ++d) {
    const std::uint32_t at = Get(image, layout.directories + std::size_t{8} * d, 4);
    if (d != kResourceDirectory && d != kRelocationDirectory && d != kSecurityDirectory &&
        at != 0 && at >= layout.sections[r].address) {
      Refuse("has data behind its resources that the rewrite would move");
    }
  }
  const Section& end = layout.sections[last];
  if (static_cast<std::uint64_t>(end.rawAt) + end.rawBytes != image.size()) {
    Refuse("has bytes behind its last section");
  }
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
  });
  const Section& old = layout.sections[r];
  const std::string tree = BuildTree(resources, old.address);
  std::string out(image.substr(0, old.rawAt));
  const auto treeBytes = static_cast<std::uint32_t>(tree.size());
  const std::uint32_t rawBytes = AlignUp(treeBytes, layout.fileAlignment);
  out += tree;
  out.resize(old.rawAt + rawBytes, '\0');
  Set(out, old.header + 8, 4, treeBytes);
  Set(out, old.header + 16, 4, rawBytes);
  Set(out, layout.directories + 8 * kResourceDirectory + 4, 4, treeBytes);
  std::uint32_t imageEnd = AlignUp(old.address + treeBytes, layout.sectionAlignment);
  if (r + 1 == last) {
    const std::string_view relocations = SectionBytes(image, end);
    const std::uint32_t address = imageEnd;
    Set(out, end.header + 12, 4, address);
    Set(out, end.header + 20, 4, static_cast<std::uint32_t>(out.size()));
    Set(out, layout.directories + 8 * kRelocationDirectory, 4,
        relocationsAt - end.address + address);
    out += relocations;
    imageEnd = AlignUp(address + end.virtualSize, layout.sectionAlignment);
  }
  // The size of the image, and of its initialised data by the resource section's change.
  Set(out, layout.optional + 56, 4, imageEnd);
  const std::uint32_t initialised = Get(image, layout.optional + 8, 4);
  Set(out, layout.optional + 8, 4, initialised - old.rawBytes + rawBytes);
  return out;
}

}  // namespace tepimola::tools
