// The output name rules of the packer and the build, one table for the three systems' rules:
// what each takes, and for what it refuses, the rule its one line names.

#include "pack/output_name_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace tepimola::tools {
namespace {

struct NameCase {
  std::string what;
  NameRules rules;
  std::string name;
  std::string refusal;  // a part of the line; empty: taken
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

std::string Times(int count, const std::string& part) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    all += part;
  }
  return all;
}

constexpr NameRules kLinux = NameRules::kLinux;
constexpr NameRules kWindows = NameRules::kWindows;
constexpr NameRules kDos = NameRules::kDos;

const std::string kProgram = "the program would refuse the output name";
const std::string kWindowsProgram = "a Windows program cannot write the output name";
const std::string kDosProgram = "a DOS program cannot write the output name";
const std::string kWindowsDevice = ", which Windows opens in every directory";
const std::string kDosDevice = ", which DOS opens in every directory";
const std::string kNotEightThree =
    "\": it is no DOS name (1 to 8 characters, then at most a dot and 1 to 3 more)";

// COM and LPT with every digit: a device of Windows and of DOS for 1 to 9 in any case and
// with an extension, a name of a file for 0; the Linux rule has the devices 1 to 9 alone.
std::vector<NameCase> PortNames() {
  std::vector<NameCase> rows;
  for (const std::string port : {"COM", "LPT"}) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      const std::string upper = port + digit;
      const std::string lower = (port == "COM" ? "com" : "lpt") + std::string(1, digit) + ".txt";
      const bool device = digit != '0';
      rows.push_back(
          {upper + " for Windows", kWindows, upper,
           device ? "\"" + upper + "\": it names the device " + upper + kWindowsDevice : ""});
      rows.push_back({lower + " with an extension for Windows", kWindows, lower,
                      device ? "it names the device " + upper + kWindowsDevice : ""});
      rows.push_back({upper + " for DOS", kDos, lower,
                      device ? "it names the device " + upper + kDosDevice : ""});
      rows.push_back({upper + " for Linux", kLinux, lower,
                      device ? "(error 64): it names a device of Windows" : ""});
    }
  }
  // The superscripts one to three of ISO 8859-1, which Windows reads as digits here; four has
  // none there, so its superscript is a plain character.
  for (const std::string port : {"COM", "LPT"}) {
    for (const std::string superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
      const std::string name = port + superscript;
      rows.push_back(
          {name + " for Windows", kWindows, name, "it names the device " + name + kWindowsDevice});
      rows.push_back({name + " with spaces and an extension for Windows", kWindows, name + "  .log",
                      "it names the device " + name + kWindowsDevice});
      rows.push_back({name + " for Linux, which keeps its older devices", kLinux, name, ""});
    }
    rows.push_back(
        {port + " with a superscript four for Windows", kWindows, port + "\xE2\x81\xB4", ""});
  }
  return rows;
}

const std::vector<NameCase> kNames = {
    // Every system: the program's own rules.
    {"the shipped name for Linux", kLinux, "TEPIMOLA.ZIP", ""},
    {"the shipped name for Windows", kWindows, "TEPIMOLA.ZIP", ""},
    {"the shipped name for DOS", kDos, "TEPIMOLA.ZIP", ""},
    {"a colon for Windows", kWindows, "A:B", kProgram + " \"A:B\" (error 64): it holds ':'"},
    {"a colon for DOS", kDos, "A:B", kProgram + " \"A:B\" (error 64): it holds ':'"},
    {"empty for Windows", kWindows, "", "(error 52): it is empty"},
    {"a directory part for DOS", kDos, "SUB\\A.TXT", "(error 64): it has a directory part"},

    // Windows: its devices, whatever spaces, dots and extension follow, in any case.
    {"CON with a space and an extension", kWindows, "CON .txt",
     kWindowsProgram + " \"CON .txt\": it names the device CON" + kWindowsDevice},
    {"nul with a space and an extension", kWindows, "nul .zip", "the device NUL"},
    {"COM1 with a space and an extension", kWindows, "COM1 .log", "the device COM1"},
    {"AUX with spaces and two extensions", kWindows, "AUX  .a.b", "the device AUX"},
    {"PRN with dots", kWindows, "prn..x", "the device PRN"},
    {"the console's input", kWindows, "CONIN$", "the device CONIN$"},
    {"the console's output", kWindows, "CONOUT$", "the device CONOUT$"},
    {"the console's input with an extension", kWindows, "conin$.txt", "the device CONIN$"},
    {"the clock", kWindows, "Clock$.dat", "the device CLOCK$"},
    {"a device name with more behind it", kWindows, "CON x.txt", ""},
    {"a device name inside a name", kWindows, "XCON.TXT", ""},
    {"COM with two digits", kWindows, "COM10", ""},
    {"CONIN without its dollar", kWindows, "CONIN", ""},
    {"CON with a space and an extension for Linux, as its older rule", kLinux, "CON .txt", ""},
    // Windows: lengths in UTF-16 units.
    {"255 two-byte characters for Windows", kWindows, Times(255, "\xC3\xA9"), ""},
    {"256 two-byte characters for Windows", kWindows, Times(256, "\xC3\xA9"),
     "it is 256 UTF-16 units long, more than the 255 Windows holds in a name"},
    {"128 two-byte characters for Linux", kLinux, Times(128, "\xC3\xA9"),
     "(error 64): it is 256 bytes long, more than the 255 a Linux file system holds in a name"},
    {"127 characters beyond U+FFFF and one more for Windows", kWindows,
     Times(127, "\xF0\x9F\x98\x80") + "a", ""},
    {"128 characters beyond U+FFFF for Windows", kWindows, Times(128, "\xF0\x9F\x98\x80"),
     "it is 256 UTF-16 units long"},
    {"255 ASCII characters for Linux", kLinux, std::string(255, 'a'), ""},
    {"256 ASCII characters for Windows", kWindows, std::string(256, 'a'),
     "it is 256 UTF-16 units long"},
    // Windows: UTF-8 alone, and nothing Windows drops.
    {"a lone lead byte for Windows", kWindows, "caf\xC3.txt", "it is not UTF-8"},
    {"an overlong dot for Windows", kWindows, "a\xC0\xAE", "it is not UTF-8"},
    {"a surrogate for Windows", kWindows, "a\xED\xA0\x80", "it is not UTF-8"},
    {"a dot at the end for Windows", kWindows, "foo.",
     kWindowsProgram + " \"foo.\": it ends in a dot or a space, which Windows drops"},
    {"a space at the end for Windows", kWindows, "foo ", "it ends in a dot or a space"},
    {"a space inside for Windows", kWindows,
     "Gr\xC3\xBC\xC3\x9F"
     "e 1.txt",
     ""},

    // DOS: ASCII in 8.3, no space, no device.
    {"eight and three", kDos, "ABCDEFGH.ZIP", ""},
    {"lower case, which DOS upper-cases", kDos, "tepimola.zip", ""},
    {"no extension", kDos, "README", ""},
    {"every mark DOS names hold", kDos, "$&#@!%'(.)-{", ""},
    {"the other marks DOS names hold", kDos, "}~_^`.A", ""},
    {"a letter with an umlaut", kDos, "\xC3\x84.TXT",
     kDosProgram + " \"\xC3\x84.TXT\": it holds \"\xC3\x84\", which is not ASCII"},
    {"code page bytes", kDos, "\x84\x94\x81.TXT", "it holds \"\\x84\", which is not ASCII"},
    {"a space inside", kDos, "A B.TXT",
     kDosProgram + " \"A B.TXT\": it holds a space, which DOS drops from a name or ends it at"},
    {"a space at the start", kDos, " A.TXT", "it holds a space"},
    {"DEL", kDos, "A\x7F", "it holds '\x7F', which no DOS name holds"},
    {"a base of nine", kDos, "ABCDEFGHI.ZIP", kNotEightThree},
    {"an extension of four", kDos, "A.ZIPS", kNotEightThree},
    {"two dots", kDos, "A.TAR.GZ", kNotEightThree},
    {"a dot at the end for DOS", kDos, "A.", kNotEightThree},
    {"the clock device", kDos, "clock$", "it names the device CLOCK$" + kDosDevice},
    {"the console with an extension", kDos, "con.txt", "it names the device CON" + kDosDevice},
};

std::vector<NameCase> AllNames() {
  std::vector<NameCase> rows = kNames;
  const std::vector<NameCase> ports = PortNames();
  rows.insert(rows.end(), ports.begin(), ports.end());
  return rows;
}

class OutputNameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameRules, TakeOrRefuseANameWithOneLine) {
  const NameCase& c = GetParam();
  const std::optional<std::string> refusal = OutputNameRefusal(c.name, c.rules);
  if (c.refusal.empty()) {
    EXPECT_FALSE(refusal.has_value()) << *refusal;
    return;
  }
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
  EXPECT_EQ(refusal->find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Packer, OutputNameRules, ::testing::ValuesIn(AllNames()),
                         [](const auto& row) {
                           return testing::CaseName(row.param.what.c_str()) + "_" +
                                  std::to_string(row.index);
                         });

TEST(OutputNameRules, TakeTheirTargetsByThePackersNames) {
  EXPECT_EQ(NameRulesOf("windows"), NameRules::kWindows);
  EXPECT_EQ(NameRulesOf("dos"), NameRules::kDos);
  EXPECT_EQ(NameRulesOf("linux-x86-64"), NameRules::kLinux);
  EXPECT_EQ(NameRulesOf("linux-arm64"), NameRules::kLinux);
  EXPECT_EQ(NameRulesOf("linux-arm32"), NameRules::kLinux);
  EXPECT_EQ(NameRulesOf("linux-x86"), NameRules::kLinux);
  EXPECT_EQ(NameRulesOf(""), NameRules::kLinux);
}

}  // namespace
}  // namespace tepimola::tools
