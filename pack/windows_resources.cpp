#include "pack/windows_resources.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "pack/pe_resources.h"
#include "pack/utf16_text.h"
#include "pack/version_resource.h"

namespace tepimola::tools {

namespace {

constexpr std::uint16_t kIcon = 3;
constexpr std::uint16_t kIconGroup = 14;
constexpr std::uint16_t kVersion = 16;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFFU);
  out += static_cast<char>((value >> 8U) & 0xFFU);
}

std::u16string Utf16(std::string_view text) {
  // Every text here is checked, given or not (identity_options.h); one that were not UTF-8 would
  // be shown as nothing rather than as something else.
  return Utf16Of(text).value_or(std::u16string());
}

std::u16string VersionText(const FourPartVersion& version) {
  std::u16string text;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i != 0) {
      text += u'.';
    }
    for (const char digit : std::to_string(version[i])) {
      text += static_cast<char16_t>(digit);
    }
  }
  return text;
}

VersionInfo InfoOf(const WindowsIdentity& identity, const ProgramNames& names) {
  VersionInfo info;
  const FourPartVersion none{};
  info.fileVersion = identity.fileVersion.value_or(identity.productVersion.value_or(none));
  info.productVersion = identity.productVersion.value_or(info.fileVersion);
  const auto add = [&](std::u16string key, const std::optional<std::string>& value) {
    if (value) {
      info.strings.emplace_back(std::move(key), Utf16(*value));
    }
  };
  const std::optional<std::string> output = identity.originalName  ? identity.originalName
                                            : names.output.empty() ? std::nullopt
                                                                   : std::optional(names.output);
  add(u"CompanyName", identity.company);
  add(u"FileDescription", identity.description.value_or(names.carried));
  info.strings.emplace_back(u"FileVersion", VersionText(info.fileVersion));
  add(u"InternalName", output);
  add(u"LegalCopyright", identity.copyright);
  add(u"OriginalFilename", output);
  add(u"ProductName", identity.product.value_or(names.carried));
  info.strings.emplace_back(u"ProductVersion", VersionText(info.productVersion));
  return info;
}

}  // namespace

std::string IdentifiedStub(std::string_view stub, const WindowsIdentity& identity,
                           const std::vector<IconImage>& icon, const ProgramNames& names) {
  std::vector<Resource> resources;
  std::optional<std::uint16_t> language;
  for (Resource& resource : ResourcesOf(stub)) {
    if (resource.type == kIcon || resource.type == kIconGroup || resource.type == kVersion) {
      continue;
    }
    language = language.value_or(resource.language);
    resources.push_back(std::move(resource));
  }
  const std::uint16_t chosen = language.value_or(kEnglishUnitedStates);
  resources.push_back({kVersion, 1, chosen, VersionResource(InfoOf(identity, names))});
  if (!icon.empty()) {
    // The group: the icon file's header and entries, each naming its image by its number.
    std::string group;
    Put16(group, 0);
    Put16(group, 1);
    Put16(group, static_cast<std::uint32_t>(icon.size()));
    for (std::size_t i = 0; i < icon.size(); ++i) {
      const IconImage& image = icon[i];
      group += static_cast<char>(image.width);
      group += static_cast<char>(image.height);
      group += static_cast<char>(image.colors);
      group += '\0';
      Put16(group, image.planes);
      Put16(group, image.bitCount);
      const auto bytes = static_cast<std::uint32_t>(image.bytes.size());
      Put16(group, bytes & 0xFFFFU);
      Put16(group, bytes >> 16U);
      Put16(group, static_cast<std::uint32_t>(i + 1));
      resources.push_back({kIcon, static_cast<std::uint16_t>(i + 1), chosen, image.bytes});
    }
    resources.push_back({kIconGroup, 1, chosen, group});
  }
  return WithResources(stub, std::move(resources));
}

}  // namespace tepimola::tools
