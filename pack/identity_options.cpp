#include "pack/identity_options.h"

#include <charconv>
#include <optional>
#include <string>

#include "pack/carried_stubs.h"
#include "pack/pack_options.h"
#include "pack/shown_name.h"
#include "pack/utf16_text.h"

namespace tepimola::tools {

namespace {

enum IdentityOption : int {
  kProduct = kFirstIdentityOption,
  kCompany,
  kDescription,
  kCopyright,
  kFileVersion,
  kProductVersion,
  kIcon,
  kOriginalName,
};

const option kIdentityOptions[] = {
    {"product", required_argument, nullptr, kProduct},
    {"company", required_argument, nullptr, kCompany},
    {"description", required_argument, nullptr, kDescription},
    {"copyright", required_argument, nullptr, kCopyright},
    {"file-version", required_argument, nullptr, kFileVersion},
    {"product-version", required_argument, nullptr, kProductVersion},
    {"icon", required_argument, nullptr, kIcon},
    {"original-name", required_argument, nullptr, kOriginalName},
};

// Four decimal numbers from 0 to 65535 with a dot between them, as a version resource holds.
std::optional<FourPartVersion> ParseVersion(std::string_view text) {
  FourPartVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    const std::size_t dot = text.find('.');
    const std::string_view number = part + 1 < version.size() ? text.substr(0, dot) : text;
    if (part + 1 < version.size() && dot == std::string_view::npos) {
      return std::nullopt;
    }
    unsigned value = 0;
    const char* const end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (number.empty() || number.size() > 5 || error != std::errc() || stop != end ||
        value > 65535) {
      return std::nullopt;
    }
    version[part] = static_cast<std::uint16_t>(value);
    text.remove_prefix(part + 1 < version.size() ? dot + 1 : text.size());
  }
  return version;
}

// Why `value` is no text a version resource holds, or nothing when it is one.
std::optional<std::string> TextRefusal(std::string_view value) {
  const std::optional<std::u16string> units = Utf16Of(value);
  if (!units) {
    return "not UTF-8";
  }
  if (units->empty() || units->size() > kLongestIdentityText) {
    return "takes a text of 1 to " + std::to_string(kLongestIdentityText) + " UTF-16 units, not " +
           std::to_string(units->size());
  }
  if (HasControlCharacter(*units)) {
    return "a control character has no place in a version resource";
  }
  return std::nullopt;
}

std::string CheckedText(std::string_view name, std::string_view value) {
  if (const std::optional<std::string> why = TextRefusal(value)) {
    throw UsageError{"--" + std::string(name) + " \"" + Shown(value) + "\": " + *why};
  }
  return std::string(value);
}

FourPartVersion CheckedVersion(std::string_view name, std::string_view value) {
  const std::optional<FourPartVersion> version = ParseVersion(value);
  if (!version) {
    throw UsageError{"--" + std::string(name) +
                     " takes four numbers of 0 to 65535 with dots between them (1.2.3.4), not \"" +
                     Shown(value) + "\""};
  }
  return *version;
}

}  // namespace

std::span<const option> IdentityOptions() { return kIdentityOptions; }

bool TakeIdentityOption(int option, std::string_view value, PackRequest& request) {
  WindowsIdentity& identity = request.identity;
  switch (option) {
    case kProduct:
      identity.product = CheckedText("product", value);
      return true;
    case kCompany:
      identity.company = CheckedText("company", value);
      return true;
    case kDescription:
      identity.description = CheckedText("description", value);
      return true;
    case kCopyright:
      identity.copyright = CheckedText("copyright", value);
      return true;
    case kFileVersion:
      identity.fileVersion = CheckedVersion("file-version", value);
      return true;
    case kProductVersion:
      identity.productVersion = CheckedVersion("product-version", value);
      return true;
    case kOriginalName:
      identity.originalName = CheckedText("original-name", value);
      return true;
    case kIcon:
      if (value.empty()) {
        throw UsageError{"--icon takes the name of an .ico file, not an empty one"};
      }
      identity.icon = std::string(value);
      return true;
    default:
      return false;
  }
}

void CheckIdentityTarget(const PackRequest& request) {
  // Without --target, the packer's default: windows for the Windows packer.
  const std::string_view target =
      request.target ? std::string_view(*request.target) : CarriedStubs().front().target;
  if (request.identity.Given() && target != "windows") {
    throw UsageError{
        "--product, --company, --description, --copyright, --file-version, "
        "--product-version, --original-name and --icon go with --target windows alone"};
  }
}

std::string StoredName(std::string_view name) {
  const std::size_t end = name.find_last_not_of(". ");
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void CheckIdentityDefaults(const WindowsIdentity& identity, const ProgramNames& names) {
  const auto check = [](std::string_view whose, std::string_view value, std::string_view fields,
                        std::string_view options) {
    if (const std::optional<std::string> why = TextRefusal(value)) {
      throw UsageError{std::string(whose) + " \"" + Shown(value) + "\" as " + std::string(fields) +
                       ": " + *why + "; give " + std::string(options)};
    }
  };
  if (!identity.product || !identity.description) {
    check("the name it writes", names.carried,
          identity.product       ? "FileDescription"
          : identity.description ? "ProductName"
                                 : "ProductName and FileDescription",
          identity.product       ? "--description"
          : identity.description ? "--product"
                                 : "--product and --description");
  }
  if (!identity.originalName && !names.output.empty()) {
    check("OUTPUT's name", names.output, "OriginalFilename and InternalName", "--original-name");
  }
}

std::string_view IdentityHelp() {
  return "\n"
         "Identity options, with --target windows: what the program says of itself\n"
         "(Explorer's properties):\n"
         "      --product NAME          the product (default: the name it writes)\n"
         "      --company NAME          the company (default: none)\n"
         "      --description TEXT      the file's description (default: the name it writes)\n"
         "      --copyright TEXT        the copyright line (default: none)\n"
         "      --file-version A.B.C.D  four numbers of 0 to 65535 (default: the product\n"
         "                              version, else 0.0.0.0)\n"
         "      --product-version A.B.C.D  the same for the product (default: the file\n"
         "                              version)\n"
         "      --original-name NAME    the program's own file name (default: OUTPUT's)\n"
         "      --icon FILE.ico         the program's icon, every image of the file\n";
}

}  // namespace tepimola::tools
