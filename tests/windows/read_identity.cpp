// Reads a Windows program's identity as Windows itself shows it, for the tests under Wine:
// the version information through GetFileVersionInfoW and VerQueryValueW, and its icon through
// ExtractIconExW and GetIconInfo. Prints one line for each, in UTF-8:
//   CompanyName=The value      (or "CompanyName absent")
//   Fixed=1.2.3.4 5.6.7.8      (the file and the product version)
//   Icons=1 Large=32x32 Small=16x16
// Usage: read_identity PROGRAM.EXE

// windows.h first: the other two need what it defines.
#include <windows.h>

#include <shellapi.h>
#include <winver.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::string Version(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

std::string IconSize(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || GetIconInfo(icon, &info) == 0) {
    return "none";
  }
  BITMAP bitmap{};
  (void)GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) {
    (void)DeleteObject(info.hbmColor);
  }
  (void)DeleteObject(info.hbmMask);
  return std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    (void)std::fputs("usage: read_identity PROGRAM.EXE\n", stderr);
    return 2;
  }
  std::string out;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || GetFileVersionInfoW(argv[1], 0, size, block.data()) == 0) {
    out += "no version information\n";
  } else {
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) != 0 &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
      const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
      out += "Fixed=" + Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + " " +
             Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS) + "\n";
    }
    // The table the translation names.
    wchar_t table[32] = L"040904b0";
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) != 0 &&
        length >= 4) {
      const auto* words = static_cast<const WORD*>(value);
      (void)swprintf(table, 32, L"%04x%04x", words[0], words[1]);
    }
    for (const wchar_t* key :
         {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
          L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
      const std::wstring path = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key;
      if (VerQueryValueW(block.data(), path.c_str(), &value, &length) != 0 && length > 0) {
        out += Utf8(key) + "=" + Utf8(static_cast<const wchar_t*>(value)) + "\n";
      } else {
        out += Utf8(key) + " absent\n";
      }
    }
  }
  const UINT icons = ExtractIconExW(argv[1], -1, nullptr, nullptr, 0);
  HICON large = nullptr;
  HICON small = nullptr;
  if (icons > 0) {
    (void)ExtractIconExW(argv[1], 0, &large, &small, 1);
  }
  out += "Icons=" + std::to_string(icons) + " Large=" + IconSize(large) +
         " Small=" + IconSize(small) + "\n";
  DWORD written = 0;
  (void)WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()),
                  &written, nullptr);
  return 0;
}
