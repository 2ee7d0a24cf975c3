#include "pack/version_resource.h"

#include <cstdint>

namespace tepimola::tools {

namespace {

constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFFU);
  out += static_cast<char>((value >> 8U) & 0xFFU);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFU);
  Put16(out, value >> 16U);
}

void PutText(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) {
    Put16(out, unit);
  }
  Put16(out, 0);
}

void Align(std::string& out) {
  while (out.size() % 4 != 0) {
    out += '\0';
  }
}

// One node of the resource: its length, its value's length (in bytes for binary, in UTF-16
// units with the terminator for text), its type and key, then the value and the children, each
// on a 4-byte boundary. The length leaves out the padding after the last child.
std::string Node(std::u16string_view key, std::uint16_t type, std::uint32_t valueLength,
                 const std::string& value, const std::vector<std::string>& children) {
  std::string node(6, '\0');
  PutText(node, key);
  Align(node);
  node += value;
  for (const std::string& child : children) {
    Align(node);
    node += child;
  }
  std::string header;
  Put16(header, static_cast<std::uint32_t>(node.size()));
  Put16(header, valueLength);
  Put16(header, type);
  node.replace(0, 6, header);
  return node;
}

std::uint32_t High(const FourPartVersion& version) {
  return static_cast<std::uint32_t>(version[0]) << 16U | version[1];
}

std::uint32_t Low(const FourPartVersion& version) {
  return static_cast<std::uint32_t>(version[2]) << 16U | version[3];
}

}  // namespace

std::string VersionResource(const VersionInfo& info) {
  std::string fixed;
  Put32(fixed, 0xFEEF04BDU);  // the fixed part's signature
  Put32(fixed, 0x00010000U);  // its layout's version
  Put32(fixed, High(info.fileVersion));
  Put32(fixed, Low(info.fileVersion));
  Put32(fixed, High(info.productVersion));
  Put32(fixed, Low(info.productVersion));
  Put32(fixed, 0x3FU);        // the flags that mean something
  Put32(fixed, 0);            // none set: no debug, pre-release, patched or private build
  Put32(fixed, 0x00040004U);  // for Windows NT, 32 bits or more
  Put32(fixed, 1);            // an application
  Put32(fixed, 0);            // no subtype
  Put32(fixed, 0);            // no date
  Put32(fixed, 0);
  std::vector<std::string> strings;
  for (const auto& [name, value] : info.strings) {
    std::string text;
    PutText(text, value);
    strings.push_back(Node(name, kText, static_cast<std::uint32_t>(value.size() + 1), text, {}));
  }
  const std::string table = Node(u"040904B0", kText, 0, {}, strings);
  std::string translation;
  Put16(translation, 0x0409);  // English (United States)
  Put16(translation, 1200);    // UTF-16
  const std::string var = Node(u"Translation", kBinary, 4, translation, {});
  return Node(
      u"VS_VERSION_INFO", kBinary, static_cast<std::uint32_t>(fixed.size()), fixed,
      {Node(u"StringFileInfo", kText, 0, {}, {table}), Node(u"VarFileInfo", kText, 0, {}, {var})});
}

}  // namespace tepimola::tools
