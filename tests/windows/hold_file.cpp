// Holds a file open as another program would (a virus scanner, Explorer reading a fresh
// program), for the packer's tests under Wine. Opens NAME for reading, sharing what SHARE
// names (r, w, d: FILE_SHARE_READ, _WRITE, _DELETE), prints "held", and keeps it open until
// its standard input ends; with --until-closed, until a file starting with PREFIX has appeared
// in NAME's directory and been closed by the process that wrote it (or is gone), which the
// packer does just before it first tries to rename it over NAME.
// Usage: hold_file NAME SHARE [--until-closed PREFIX]

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The directory of `name`, with its separator.
std::wstring DirectoryOf(const std::wstring& name) {
  const std::size_t separator = name.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
}

// Waits until a file starting with `prefix` is in `directory`, then until its writer has closed
// it: it opens for reading once no handle that refuses readers is left, or is gone.
void UntilClosed(const std::wstring& directory, const std::wstring& prefix) {
  WIN32_FIND_DATAW found{};
  HANDLE search = INVALID_HANDLE_VALUE;
  while ((search = FindFirstFileW((directory + prefix + L"*").c_str(), &found)) ==
         INVALID_HANDLE_VALUE) {
    Sleep(10);
  }
  (void)FindClose(search);
  const std::wstring name = directory + found.cFileName;
  for (;;) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      (void)CloseHandle(file);
      return;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) {
      return;
    }
    Sleep(10);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && !(argc == 5 && std::wstring(argv[3]) == L"--until-closed")) {
    (void)std::fputs("usage: hold_file NAME SHARE [--until-closed PREFIX]\n", stderr);
    return 2;
  }
  DWORD share = 0;
  for (const wchar_t* letter = argv[2]; *letter != L'\0'; ++letter) {
    share |= *letter == L'r'   ? FILE_SHARE_READ
             : *letter == L'w' ? FILE_SHARE_WRITE
             : *letter == L'd' ? FILE_SHARE_DELETE
                               : 0;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    (void)std::fprintf(stderr, "hold_file: cannot open: error %lu\n", GetLastError());
    return 1;
  }
  (void)std::puts("held");
  (void)std::fflush(stdout);
  if (argc == 5) {
    UntilClosed(DirectoryOf(argv[1]), argv[4]);
  } else {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) != 0 &&
           got != 0) {
    }
  }
  (void)CloseHandle(file);
  return 0;
}
