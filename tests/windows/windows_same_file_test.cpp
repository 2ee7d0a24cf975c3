// "The same file" on Windows is the file's identity (its volume and its index there), not its
// name: Windows folds case by rules of its own, beyond a to z. On the real system under Wine,
// in a directory of its own.

#include <gtest/gtest.h>

#include <string>

#include "services/failure/code_sites.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/system/windows/system_calls.h"

namespace tepimola {
namespace {

// A fresh directory under the system's temporary one, the current directory while it lives.
class WindowsTempDir {
 public:
  WindowsTempDir() {
    std::wstring base(MAX_PATH + 1, L'\0');
    base.resize(GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
    path_ = base + L"tepimola-same-file-" + std::to_wstring(GetCurrentProcessId());
    (void)CreateDirectoryW(path_.c_str(), nullptr);
    (void)SetCurrentDirectoryW(path_.c_str());
  }
  WindowsTempDir(const WindowsTempDir&) = delete;
  WindowsTempDir& operator=(const WindowsTempDir&) = delete;
  ~WindowsTempDir() {
    (void)SetCurrentDirectoryW(L"..");
    for (const wchar_t* name : {L"\\\u00e4pfel.bin", L"\\A.BIN", L"\\B.BIN"}) {
      (void)DeleteFileW((path_ + name).c_str());
    }
    (void)RemoveDirectoryW(path_.c_str());
  }

 private:
  std::wstring path_;
};

// Error 55 at the same-file site, or 0 when the second open went through.
int SecondOpen(const char* first, const char* second) {
  const WindowsTempDir dir;
  services::WindowsSystemCalls system;
  services::OutputFile files(system);
  files.Open(1, first, 4096);
  try {
    files.Open(2, second, 4096);
  } catch (const services::RunFailure& failure) {
    EXPECT_EQ(failure.site, services::sites::kOpenSameFile);
    files.CloseAll();
    return failure.errorNumber;
  }
  files.CloseAll();
  return 0;
}

TEST(SameFileOnWindows, ANameInOtherLettersBeyondAToZIsTheSameFile) {
  EXPECT_EQ(SecondOpen("\xC3\xA4"
                       "pfel.bin",
                       "\xC3\x84"
                       "PFEL.BIN"),
            55);
}

TEST(SameFileOnWindows, ANameInOtherSmallLettersIsTheSameFile) {
  EXPECT_EQ(SecondOpen("A.BIN", "./a.bin"), 55);
}

TEST(SameFileOnWindows, TwoFilesAreTwo) { EXPECT_EQ(SecondOpen("A.BIN", "B.BIN"), 0); }

}  // namespace
}  // namespace tepimola
