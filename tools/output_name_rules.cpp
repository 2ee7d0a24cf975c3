#include "tools/output_name_rules.h"

#include <array>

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

bool NamesADevice(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i > start && IsDeviceName(name.substr(start, i - start))) {
        return true;
      }
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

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
  if (NamesADevice(name)) {
    return "the program would refuse the output name \"" + std::string(name) + "\" (error " +
           std::to_string(services::kBadFileName) +
           "): it names a device of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  }
  return std::nullopt;
}

}  // namespace tepimola::tools
