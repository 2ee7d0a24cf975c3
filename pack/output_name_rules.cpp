#include "pack/output_name_rules.h"

#include "pack/shown_name.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"

namespace tepimola::tools {

namespace {

constexpr std::string_view kReserved = "*?\"+,:;<=>[]|";

// Names Windows gives to its devices in every directory, whatever follows a dot: a program
// that wrote "NUL.ZIP" there would write to the device, not to a file.
bool IsDeviceName(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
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

// The most one name holds on the file systems the program writes to.
constexpr std::size_t kLongestName = 255;

struct Refusal {
  int errorNumber;
  std::string why;
};

std::optional<Refusal> BrokenRule(std::string_view name) {
  if (name.empty()) {
    return Refusal{services::kBadFileNameOrNumber, "it is empty"};
  }
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32) {
      return Refusal{services::kBadFileName, "it holds the control character " +
                                                 Shown(std::string_view(&c, 1)) +
                                                 ", which no name may hold"};
    }
  }
  for (const char c : name) {
    if (kReserved.find(c) != std::string_view::npos) {
      return Refusal{services::kBadFileName, "it holds '" + std::string(1, c) + "', one of " +
                                                 std::string(kReserved) +
                                                 ", which no name may hold"};
    }
  }
  if (IsSeparator(name.front())) {
    return Refusal{services::kBadFileName,
                   "it starts at the root; the program writes into the directory it is started in"};
  }
  std::size_t lastStart = name.size();
  while (lastStart > 0 && !IsSeparator(name[lastStart - 1])) {
    --lastStart;
  }
  const std::string_view last = name.substr(lastStart);
  if (last.empty() || last == "." || last == "..") {
    return Refusal{services::kBadFileName, "it names a directory, not a file"};
  }
  // A directory on the way could be a link planted where the program is started, or missing:
  // the program writes into the directory it is started in and goes no deeper.
  if (lastStart > 0) {
    return Refusal{services::kBadFileName,
                   "it has a directory part (\"" + Shown(name.substr(0, lastStart)) +
                       "\"); the program writes a file into the directory it is started in, no "
                       "deeper"};
  }
  if (name.front() == '.') {
    return Refusal{services::kBadFileName, "it starts with a dot"};
  }
  if (IsDeviceName(name)) {
    return Refusal{services::kBadFileName,
                   "it names a device of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to "
                   "LPT9)"};
  }
  if (name.size() > kLongestName) {
    return Refusal{services::kBadFileName,
                   "it is longer than 255 characters, more than a file system holds in a name"};
  }
  if (name.back() == '.' || name.back() == ' ') {
    return Refusal{services::kBadFileName, "it ends in a dot or a space, which Windows drops"};
  }
  // The rules above hold the program's own; should they ever part, the program's decide.
  try {
    services::CheckFileName(name);
    (void)services::ResolveFileName("/", name);
  } catch (const services::RunFailure& failure) {
    return Refusal{failure.errorNumber, "the program's own name check refuses it"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OutputNameRefusal(std::string_view name) {
  const std::optional<Refusal> refusal = BrokenRule(name);
  if (!refusal) {
    return std::nullopt;
  }
  return "the program would refuse the output name \"" + Shown(name) + "\" (error " +
         std::to_string(refusal->errorNumber) + "): " + refusal->why;
}

}  // namespace tepimola::tools
