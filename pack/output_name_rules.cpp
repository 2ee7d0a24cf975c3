#include "pack/output_name_rules.h"

#include "pack/shown_name.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"
#include "services/file/windows_names.h"

namespace tepimola::tools {

namespace {

constexpr std::string_view kReserved = "*?\"+,:;<=>[]|";

// The devices of Windows that the Linux rule has always refused, whatever follows a dot, so
// that a name stays one a Windows machine can hold when the file is copied there.
bool IsOlderDeviceName(std::string_view name) {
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

// The most one name holds: 255 bytes on Linux's file systems, 255 UTF-16 units on Windows'.
constexpr std::size_t kLongestName = 255;

struct Refusal {
  int errorNumber;
  std::string why;
};

// The program's own checks, the same on every system.
std::optional<Refusal> ProgramRule(std::string_view name) {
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
  return std::nullopt;
}

// The rest of the program's checks: should the rules here ever part from them, theirs decide.
std::optional<Refusal> ProgramCheck(std::string_view name) {
  try {
    services::CheckFileName(name);
    (void)services::ResolveFileName("/", name);
  } catch (const services::RunFailure& failure) {
    return Refusal{failure.errorNumber, "the program's own name check refuses it"};
  }
  return std::nullopt;
}

// What the Linux program itself refuses: a name longer than its file systems hold.
std::optional<Refusal> LinuxRule(std::string_view name) {
  if (name.size() > kLongestName) {
    return Refusal{services::kBadFileName,
                   "it is " + std::to_string(name.size()) +
                       " bytes long, more than the 255 a Linux file system holds in a name"};
  }
  return std::nullopt;
}

// What the Linux program would write but Windows could not hold under that name: the packer
// keeps such names from Linux programs too, so that their files can go to any system as they are.
std::optional<std::string> PortableRule(std::string_view name) {
  if (IsOlderDeviceName(name)) {
    return "it names a device of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  }
  if (name.back() == '.' || name.back() == ' ') {
    return "it ends in a dot or a space, which Windows drops";
  }
  return std::nullopt;
}

// What a Windows program cannot write as a file of that name: the program itself refuses a name
// that is not UTF-8, a device and a path longer than Windows takes (error 64,
// services/system/windows/file_name.cpp); a dot or a space at the end Windows drops, so the
// program writes the file under another name (error 0 here: no refusal of the program's).
std::optional<Refusal> WindowsRule(std::string_view name) {
  const std::optional<std::size_t> units = services::Utf16Units(name);
  if (!units) {
    return Refusal{services::kBadFileName, "it is not UTF-8, so it has no UTF-16 form for Windows"};
  }
  if (const std::string device = services::WindowsDevice(name); !device.empty()) {
    return Refusal{services::kBadFileName,
                   "it names the device " + device +
                       ", which Windows opens in every directory whatever spaces, dots and "
                       "extension follow (CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM1 to "
                       "COM9, LPT1 to LPT9, COM\xC2\xB9 to COM\xC2\xB3, LPT\xC2\xB9 to "
                       "LPT\xC2\xB3)"};
  }
  if (*units > kLongestName) {
    return Refusal{services::kBadFileName,
                   "it is " + std::to_string(*units) +
                       " UTF-16 units long, more than the 255 Windows holds in a name (a "
                       "character up to U+FFFF is one unit, one beyond it two)"};
  }
  if (name.back() == '.' || name.back() == ' ') {
    return Refusal{0, "it ends in a dot or a space, which Windows drops"};
  }
  return std::nullopt;
}

// The characters of DOS's names besides letters and digits.
constexpr std::string_view kDosMarks = "$&#@!%'()-{}~_^`";

bool IsDosCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kDosMarks.find(c) != std::string_view::npos;
}

// A name DOS's directories hold: 1 to 8 characters, then at most one dot and 1 to 3 more.
bool IsEightThree(std::string_view component) {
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

// The character at `at`: a lead byte with the continuation bytes it calls for, else one byte.
std::string_view CharacterAt(std::string_view name, std::size_t at) {
  const auto lead = static_cast<unsigned char>(name[at]);
  const std::size_t wanted = lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 1;
  std::size_t end = at + 1;
  while (end < name.size() && end < at + wanted &&
         (static_cast<unsigned char>(name[end]) & 0xC0U) == 0x80U) {
    ++end;
  }
  return name.substr(at, end - at);
}

// What DOS cannot hold under the name: a character above 127 is read and upper-cased by the
// code page and country of the machine the program runs on (and DOSBox takes it as a byte
// alone), so only an ASCII name is one name everywhere; DOS drops a space or ends the name at it,
// and cuts a longer name to 8.3. Only a device the program itself refuses, once it has opened
// it (error 75); the rest it writes under another name or DOS refuses (error 0 here).
std::optional<Refusal> DosRule(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80U) {
      return Refusal{0, "it holds \"" + Shown(CharacterAt(name, i)) +
                            "\", which is not ASCII; DOS takes such a character by the code page "
                            "and country of the machine it runs on, so only an ASCII name is one "
                            "name on every DOS"};
    }
    if (c == ' ') {
      return Refusal{0, "it holds a space, which DOS drops from a name or ends it at"};
    }
    if (c != '.' && !IsDosCharacter(c)) {
      return Refusal{0, "it holds '" + std::string(1, c) +
                            "', which no DOS name holds (they hold letters, digits and " +
                            std::string(kDosMarks) + ")"};
    }
  }
  if (!IsEightThree(name)) {
    return Refusal{0, "it is no DOS name (1 to 8 characters, then at most a dot and 1 to 3 more)"};
  }
  // DOS's own devices (CON, PRN, AUX, NUL, CLOCK$, COM, LPT) are among Windows' ones.
  if (const std::string device = services::WindowsDevice(name); !device.empty()) {
    return Refusal{services::kAccessError,
                   "it names the device " + device +
                       ", which DOS opens in every directory whatever extension follows"};
  }
  return std::nullopt;
}

std::string ProgramRefusal(std::string_view name, const Refusal& refusal) {
  return "the program would refuse the output name \"" + Shown(name) + "\" (error " +
         std::to_string(refusal.errorNumber) + "): " + refusal.why;
}

// What the target's system makes of a name the program goes on with: a file under another name,
// or none.
std::string SystemRefusal(std::string_view name, NameRules rules, const Refusal& refusal) {
  return std::string(rules == NameRules::kWindows ? "a Windows" : "a DOS") +
         " program cannot write the output name \"" + Shown(name) + "\": " + refusal.why;
}

}  // namespace

NameRules NameRulesOf(std::string_view target) {
  if (target == "windows") {
    return NameRules::kWindows;
  }
  if (target == "dos") {
    return NameRules::kDos;
  }
  return NameRules::kLinux;
}

std::optional<std::string> OutputNameRefusal(std::string_view name, NameRules rules) {
  if (const std::optional<Refusal> refusal = ProgramRule(name)) {
    return ProgramRefusal(name, *refusal);
  }
  if (rules == NameRules::kLinux) {
    if (const std::optional<Refusal> refusal = LinuxRule(name)) {
      return ProgramRefusal(name, *refusal);
    }
    if (const std::optional<std::string> why = PortableRule(name)) {
      return "the output name \"" + Shown(name) +
             "\" is kept from programs for every system, Linux too: " + *why +
             ", so the file could not keep its name there";
    }
  } else {
    const bool windows = rules == NameRules::kWindows;
    if (const std::optional<Refusal> refusal = windows ? WindowsRule(name) : DosRule(name)) {
      return SystemRefusal(name, rules, *refusal);
    }
  }
  if (const std::optional<Refusal> refusal = ProgramCheck(name)) {
    return ProgramRefusal(name, *refusal);
  }
  return std::nullopt;
}

std::optional<std::string> CarriedNameRefusal(std::string_view name, NameRules rules) {
  // The program resolves either against the directory it is started in, opens a directory and
  // refuses it as no plain file; only ".." in the root has nothing to resolve to.
  if (name == "." || name == "..") {
    return ProgramRefusal(
        name, Refusal{services::kAccessError,
                      std::string("it names a directory, not a file") +
                          (name == ".." ? " (error 64 when the program is started in the root "
                                          "directory, which has no parent)"
                                        : "")});
  }
  if (const std::optional<Refusal> refusal = ProgramRule(name)) {
    return ProgramRefusal(name, *refusal);
  }
  std::optional<Refusal> refusal;
  switch (rules) {
    case NameRules::kLinux:
      // The open's ENAMETOOLONG; a device of Windows or a dot at the end it writes as it is.
      refusal = LinuxRule(name);
      break;
    case NameRules::kWindows:
      refusal = WindowsRule(name);
      break;
    case NameRules::kDos:
      refusal = DosRule(name);
      break;
  }
  if (refusal) {
    return refusal->errorNumber != 0 ? ProgramRefusal(name, *refusal)
                                     : SystemRefusal(name, rules, *refusal);
  }
  if (const std::optional<Refusal> own = ProgramCheck(name)) {
    return ProgramRefusal(name, *own);
  }
  return std::nullopt;
}

}  // namespace tepimola::tools
