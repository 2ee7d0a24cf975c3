#include "pack/windows/wide_names.h"

#include "pack/system_files.h"
#include "services/file/windows_names.h"

namespace tepimola::tools {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kShare = L"\\\\";

}  // namespace

std::wstring Utf16(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            size);
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                            size, nullptr, nullptr);
  return narrow;
}

std::optional<std::wstring> SystemPath(PackerCalls& calls, const std::string& path) {
  const std::wstring wide = Utf16(path);
  if (wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) {
    return wide;
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        calls.GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data());
    if (length == 0) {
      return std::nullopt;
    }
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size it needs, its end included
  }
  if (full.starts_with(kDevicePrefix)) {
    return full;
  }
  if (full.starts_with(kShare)) {
    return std::wstring(kLongShare) + full.substr(kShare.size());
  }
  return std::wstring(kLongPrefix) + full;
}

bool NamesDevice(const std::string& path) {
  return Utf16(path).starts_with(kDevicePrefix) ||
         !services::WindowsDevice(LastComponent(path)).empty();
}

}  // namespace tepimola::tools
