#include "pack/output_name_rules.h"

#include <array>
#include <vector>

#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"

namespace tepimola::tools {

namespace {

// Names Windows gives to its devices in every directory, whatever follows a dot: a program
// that wrote "NUL.ZIP" or "sub/com1" there would write to the device, not to a file.
bool IsDeviceName(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  std::string upper;
  for (const char c : base) {
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == device) {
      return true;
    }
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The name's components, split at either separator; empty ones included.
std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// The most one component holds on the file systems the program writes to.
constexpr std::size_t kLongestComponent = 255;

// Why a name the program's own rules take is still no name for the file it writes, or nothing.
// The file goes into the directory the program is started in; a name that starts at the root
// would let whoever packed the program write anywhere its user may.
std::optional<std::string> PlaceRefusal(std::string_view name) {
  if (IsSeparator(name.front())) {
    return "it starts at the root; the program writes into the directory it is started in";
  }
  const std::vector<std::string_view> components = Components(name);
  const std::string_view last = components.back();
  if (last.empty() || last == "." || last == "..") {
    return "it names a directory, not a file";
  }
  for (const std::string_view component : components) {
    if (IsDeviceName(component)) {
      return "it names a device of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
    }
    if (component.size() > kLongestComponent) {
      return "a component is longer than 255 characters, more than a file system holds";
    }
    if (component != "." && component != ".." && !component.empty() &&
        (component.back() == '.' || component.back() == ' ')) {
      return "a component ends in a dot or a space, which Windows drops";
    }
  }
  return std::nullopt;
}

// A name DOS's directories hold: 1 to 8 characters, then at most one dot and 1 to 3 more.
bool IsDosName(std::string_view component) {
  const std::size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  if (base.empty() || base.size() > 8) {
    return false;
  }
  if (dot == std::string_view::npos) {
    return true;
  }
  const std::string_view extension = component.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> DosNameRefusal(std::string_view name) {
  for (const std::string_view component : Components(name)) {
    if (component == "." || component == "..") {
      continue;
    }
    if (!IsDosName(component)) {
      return "a DOS program cannot write the output name \"" + std::string(name) + "\": \"" +
             std::string(component) +
             "\" is no DOS name (1 to 8 characters, then at most a dot and 1 to 3 more)";
    }
    // The devices of Windows are refused for every target; DOS has one more.
    std::string base(component.substr(0, component.find('.')));
    for (char& c : base) {
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (base == "CLOCK$") {
      return "a DOS program cannot write the output name \"" + std::string(name) +
             "\": it names DOS's clock device CLOCK$";
    }
  }
  return std::nullopt;
}

std::optional<std::string> OutputNameRefusal(std::string_view name) {
  try {
    services::CheckFileName(name);
    (void)services::ResolveFileName("/", name);
  } catch (const services::RunFailure& failure) {
    const char* const why = failure.errorNumber == services::kBadFileNameOrNumber
                                ? "it is empty"
                                : "it holds a character below 32, one of *?\"+,:;<=>[]|, a "
                                  "component starting with a dot, or a \"..\" above the root";
    return "the program would refuse the output name \"" + std::string(name) + "\" (error " +
           std::to_string(failure.errorNumber) + "): " + why;
  }
  if (const std::optional<std::string> why = PlaceRefusal(name)) {
    return "the program would refuse the output name \"" + std::string(name) + "\" (error " +
           std::to_string(services::kBadFileName) + "): " + *why;
  }
  return std::nullopt;
}

}  // namespace tepimola::tools
