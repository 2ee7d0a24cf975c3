// The output file's name on Windows, resolved as text against a current directory with a
// drive or a server and share. Built for Windows and run under Wine with the injected faults.

#include <gtest/gtest.h>

#include <string>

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
  const char* folded = nullptr;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.what; }

class WindowsFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsFileName, ResolvesAsText) {
  const NameCase& c = GetParam();
  try {
    const services::WindowsFileName resolved =
        services::ResolveWindowsFileName(c.directory, c.name, kLongest);
    ASSERT_NE(c.path, nullptr) << "not refused: " << resolved.path;
    EXPECT_EQ(resolved.path, c.path);
    EXPECT_EQ(resolved.folded, c.folded != nullptr ? c.folded : c.path);
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(c.path, nullptr) << "refused with " << failure.errorNumber;
    EXPECT_EQ(failure.errorNumber, 64);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsFileName,
    ::testing::Values(NameCase{"in the current directory", "C:\\DIR", "TEPIMOLA.ZIP",
                               "C:\\DIR\\TEPIMOLA.ZIP"},
                      NameCase{"small letters kept, compared folded", "C:\\Dir", "sub/file.bin",
                               "C:\\Dir\\sub\\file.bin", "C:\\DIR\\SUB\\FILE.BIN"},
                      NameCase{"the drive's root", "C:\\", "X", "C:\\X"},
                      NameCase{"dots as text", "C:\\DIR", "./A/./B/../C", "C:\\DIR\\A\\C"},
                      NameCase{"up to the root", "C:\\DIR", "..\\X", "C:\\X"},
                      NameCase{"above the root", "C:\\DIR", "../../X", nullptr},
                      NameCase{"from the drive's root", "D:\\DIR\\SUB", "\\X", "D:\\X"},
                      NameCase{"on a share", "\\\\SRV\\SHARE\\DIR", "X", "\\\\SRV\\SHARE\\DIR\\X"},
                      NameCase{"above a share's root", "\\\\SRV\\SHARE", "..\\X", nullptr}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// The system's limit on a name without the long-path prefix stands for the names' length limit.
TEST(WindowsFileName, TheLongestNameFitsAndOneLongerIsRefused) {
  const std::string longest(kLongest - std::string("C:\\DIR\\").size(), 'A');
  EXPECT_EQ(services::ResolveWindowsFileName("C:\\DIR", longest, kLongest).path.size(), kLongest);
  try {
    (void)services::ResolveWindowsFileName("C:\\DIR", longest + "A", kLongest);
    FAIL() << "not refused";
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, 64);
  }
}

}  // namespace
}  // namespace tepimola
