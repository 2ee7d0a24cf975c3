#pragma once

// What a Windows program says of itself, as its publisher sets it (--product, --company,
// --description, --file-version, --product-version, --copyright, --original-name, --icon): written
// into its version information and icon resources by the packer. What is not given takes a default
// of the pack's own (windows_resources.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tepimola::tools {

using FourPartVersion = std::array<std::uint16_t, 4>;

struct WindowsIdentity {
  // UTF-8, checked when given: at most kLongestIdentityText UTF-16 units, no control character.
  std::optional<std::string> product;
  std::optional<std::string> company;
  std::optional<std::string> description;
  std::optional<std::string> copyright;
  std::optional<FourPartVersion> fileVersion;
  std::optional<FourPartVersion> productVersion;
  // The program's original and internal name; by default OUTPUT's own.
  std::optional<std::string> originalName;
  // The .ico file whose images become the program's icon.
  std::optional<std::string> icon;

  bool Given() const {
    return product || company || description || copyright || fileVersion || productVersion ||
           originalName || icon;
  }
};

// A text of the version information holds at most this many UTF-16 units, so that all of them
// together stay far inside the 65,535 bytes a version resource can hold.
inline constexpr std::size_t kLongestIdentityText = 1024;

}  // namespace tepimola::tools
