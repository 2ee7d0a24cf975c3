#include "services/system/standard_output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "services/system/windows/console_stream.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

constexpr UINT kCodePage437 = 437;
// A variable's value is 32767 UTF-16 units at most, its end not included; in UTF-8 no unit
// takes more than three bytes.
constexpr std::size_t kLongestValue = 32767;

// The value of the one variable the run reads, kept for the run: nothing is allocated before
// the memory checks. Constant-initialised, so its pages cost nothing until touched.
struct EnvironmentText {
  std::array<wchar_t, kLongestValue + 1> wide;
  std::array<char, 3 * kLongestValue + 1> utf8;
};

EnvironmentText& Text() {
  static EnvironmentText text{};
  return text;
}

HANDLE StandardHandle(SystemCalls& system, int stream) {
  const bool output = stream == kStandardOutput || stream == kConsoleCharacters;
  return system.GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(SystemCalls& system, HANDLE handle) {
  DWORD mode = 0;
  return system.GetConsoleMode(handle, &mode) != 0;
}

void WriteBytes(SystemCalls& system, HANDLE output, std::string_view bytes) {
  // A pipe takes what its reader leaves room for; a write blocks until then.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (system.WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written) == 0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

void WriteCharacters(SystemCalls& system, HANDLE console, const wchar_t* text, std::size_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (system.WriteConsoleW(console, text, static_cast<DWORD>(length), &written) == 0 ||
        written == 0) {
      return;
    }
    text += written;
    length -= written;
  }
}

// Code page 437 a piece at a time, each byte one character: no memory is needed for it. The
// control codes stay control codes (the line ends among them), as in a stream.
void WriteCodePage437(SystemCalls& system, HANDLE console, std::string_view bytes) {
  constexpr std::size_t kPiece = 256;
  std::array<wchar_t, kPiece> wide{};
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kPiece);
    const int length = MultiByteToWideChar(kCodePage437, 0, bytes.data(), static_cast<int>(take),
                                           wide.data(), static_cast<int>(wide.size()));
    WriteCharacters(system, console, wide.data(), static_cast<std::size_t>(std::max(length, 0)));
    bytes.remove_prefix(take);
  }
}

}  // namespace

void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes) {
  const HANDLE output = StandardHandle(system, stream);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return;  // no standard output: the bytes are lost, the run goes on
  }
  if (stream == kConsoleCharacters) {
    WriteCodePage437(system, output, bytes);
  } else {
    WriteBytes(system, output, bytes);
  }
}

void WriteReportBytes(SystemCalls& system, std::string_view cp437) {
  const HANDLE output = StandardHandle(system, kStandardOutput);
  const bool console =
      output != nullptr && output != INVALID_HANDLE_VALUE && IsConsole(system, output);
  WriteConsoleBytes(system, console ? kConsoleCharacters : kStandardOutput, cp437);
}

// Read as the system keeps it, in UTF-16, and handed on in UTF-8: the bytes the POSIX program
// has for the same value in a UTF-8 environment.
const char* EnvironmentValue(SystemCalls& system, const char* name) {
  std::array<wchar_t, 64> wideName{};
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName.data(),
                          static_cast<int>(wideName.size())) == 0) {
    return nullptr;
  }
  EnvironmentText& text = Text();
  const DWORD length = system.GetEnvironmentVariableW(wideName.data(), text.wide.data(),
                                                      static_cast<DWORD>(text.wide.size()));
  if (length == 0 || length >= text.wide.size()) {
    return nullptr;  // not set, empty, or longer than a value can be
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.wide.data(), static_cast<int>(length), text.utf8.data(),
                          static_cast<int>(text.utf8.size() - 1), nullptr, nullptr);
  if (size <= 0) {
    return nullptr;
  }
  text.utf8[static_cast<std::size_t>(size)] = '\0';
  return text.utf8.data();
}

// On the console the characters the value holds, whatever the console's code page; anywhere
// else its UTF-8 bytes.
void WriteEnvironmentText(SystemCalls& system, std::string_view value) {
  const HANDLE output = StandardHandle(system, kStandardOutput);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return;
  }
  EnvironmentText& text = Text();
  const int length =
      value.empty() || !IsConsole(system, output)
          ? 0
          : MultiByteToWideChar(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                text.wide.data(), static_cast<int>(text.wide.size()));
  if (length <= 0) {
    WriteBytes(system, output, value);
    return;
  }
  WriteCharacters(system, output, text.wide.data(), static_cast<std::size_t>(length));
}

}  // namespace tepimola::services
