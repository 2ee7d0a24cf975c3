// The output file's name on Windows, resolved as text against a current directory with a
// drive or a server and share, a device of Windows refused. Built for Windows and run under
// Wine with the injected faults.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "services/failure/failure.h"
#include "services/system/windows/file_name.h"
#include "support/case_name.h"

namespace tepimola {
namespace {

constexpr std::size_t kLongest = 259;

struct NameCase {
  const char* what;
  const char* directory;
  const char* name;
  const char* path;  // nullptr: refused with error 64
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.what; }

class WindowsFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsFileName, ResolvesAsText) {
  const NameCase& c = GetParam();
  try {
    const std::string resolved = services::ResolveWindowsFileName(c.directory, c.name, kLongest);
    ASSERT_NE(c.path, nullptr) << "not refused: " << resolved;
    EXPECT_EQ(resolved, c.path);
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(c.path, nullptr) << "refused with " << failure.errorNumber;
    EXPECT_EQ(failure.errorNumber, 64);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsFileName,
    ::testing::Values(
        NameCase{"in the current directory", "C:\\DIR", "TEPIMOLA.ZIP", "C:\\DIR\\TEPIMOLA.ZIP"},
        NameCase{"small letters kept", "C:\\Dir", "sub/file.bin", "C:\\Dir\\sub\\file.bin"},
        NameCase{"the drive's root", "C:\\", "X", "C:\\X"},
        NameCase{"dots as text", "C:\\DIR", "./A/./B/../C", "C:\\DIR\\A\\C"},
        NameCase{"up to the root", "C:\\DIR", "..\\X", "C:\\X"},
        NameCase{"above the root", "C:\\DIR", "../../X", nullptr},
        NameCase{"from the drive's root", "D:\\DIR\\SUB", "\\X", "D:\\X"},
        NameCase{"on a share", "\\\\SRV\\SHARE\\DIR", "X", "\\\\SRV\\SHARE\\DIR\\X"},
        NameCase{"above a share's root", "\\\\SRV\\SHARE", "..\\X", nullptr},
        // A device opens in every directory: refused before anything is opened.
        NameCase{"a device with a space and an extension", "C:\\DIR", "CON .txt", nullptr},
        NameCase{"a device in a directory", "C:\\DIR", "sub\\nul.zip", nullptr},
        NameCase{"a device behind a parent", "C:\\DIR", "sub/../aux  .a.b", nullptr},
        NameCase{"the console's input", "C:\\DIR", "conin$.txt", nullptr},
        NameCase{"the console's output", "C:\\DIR", "CONOUT$", nullptr},
        NameCase{"a device's name as a directory", "C:\\DIR", "NUL\\X", "C:\\DIR\\NUL\\X"},
        NameCase{"a device's name with more behind it", "C:\\DIR", "CON x", "C:\\DIR\\CON x"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The system's limit on a name without the long-path prefix stands for the names' length limit,
// counted as Windows counts: in UTF-16 units, not in the bytes of UTF-8.
struct LengthCase {
  const char* what;
  const char* character;  // UTF-8: what the directory is made of
  std::size_t width;      // its UTF-16 units
  std::size_t units;      // of the directory, as the system reports it
  bool fits;              // with "\\TEPIMOLA.ZIP" behind it
};

void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.what; }

constexpr std::string_view kName = "TEPIMOLA.ZIP";

// "C:" and components of 40 of the character each, the last one filled up with "D"s, so that
// the directory has `units` UTF-16 units in all.
std::string DirectoryOf(const LengthCase& c) {
  std::string directory = "C:";
  std::size_t left = c.units - 2;
  const std::size_t component = 1 + 40 * c.width;
  while (left >= component + 2) {
    directory += '\\';
    for (int i = 0; i < 40; ++i) {
      directory += c.character;
    }
    left -= component;
  }
  directory += '\\';
  --left;
  for (; left > c.width; left -= c.width) {
    directory += c.character;
  }
  directory += std::string(left, 'D');
  return directory;
}

class WindowsNameLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(WindowsNameLength, CountsUtf16UnitsNotBytes) {
  const LengthCase& c = GetParam();
  const std::string directory = DirectoryOf(c);
  try {
    const std::string resolved = services::ResolveWindowsFileName(directory, kName, kLongest);
    EXPECT_TRUE(c.fits) << "not refused";
    EXPECT_EQ(resolved, directory + "\\" + std::string(kName));
    EXPECT_GT(resolved.size(), kLongest) << "its bytes alone would have refused it";
  } catch (const services::RunFailure& failure) {
    EXPECT_FALSE(c.fits) << "refused with " << failure.errorNumber;
    EXPECT_EQ(failure.errorNumber, 64);
  }
}

// The directory and "\\TEPIMOLA.ZIP" (13 units) against the limit of 259.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsNameLength,
    ::testing::Values(LengthCase{"a deep Japanese directory", "\xE6\x97\xA5", 1, 184, true},
                      LengthCase{"a deep directory of umlauts", "\xC3\xA4", 1, 205, true},
                      LengthCase{"umlauts up to the longest name", "\xC3\xA4", 1, 259 - 13, true},
                      LengthCase{"umlauts one unit beyond it", "\xC3\xA4", 1, 260 - 13, false},
                      // A character beyond U+FFFF is two units, a surrogate pair.
                      LengthCase{"characters of two units one unit beyond it", "\xF0\x9F\x98\x80",
                                 2, 260 - 13, false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// COM and LPT with a digit 1 to 9 or a superscript one to three are devices, with any case
// and extension; with 0 they are names of files.
TEST(WindowsFileName, RefusesThePortsButNotPortZero) {
  for (const std::string port : {"COM", "lpt"}) {
    for (const std::string number :
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
      for (const std::string tail : {"", ".txt", " .log"}) {
        const std::string name = port + number + tail;
        SCOPED_TRACE(name);
        try {
          const std::string resolved = services::ResolveWindowsFileName("C:\\DIR", name, kLongest);
          EXPECT_EQ(number, "0") << "not refused";
          EXPECT_EQ(resolved, "C:\\DIR\\" + name);
        } catch (const services::RunFailure& failure) {
          EXPECT_NE(number, "0") << "refused";
          EXPECT_EQ(failure.errorNumber, 64);
        }
      }
    }
  }
}

TEST(WindowsFileName, TheLongestNameFitsAndOneLongerIsRefused) {
  const std::string longest(kLongest - std::string("C:\\DIR\\").size(), 'A');
  EXPECT_EQ(services::ResolveWindowsFileName("C:\\DIR", longest, kLongest).size(), kLongest);
  try {
    (void)services::ResolveWindowsFileName("C:\\DIR", longest + "A", kLongest);
    FAIL() << "not refused";
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, 64);
  }
}

}  // namespace
}  // namespace tepimola
