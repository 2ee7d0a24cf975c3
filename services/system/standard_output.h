#pragma once

// What the console and the checks at the start need of the process on every system, each
// system's own: standard_output.cpp in its folder under services/system/.

#include <string_view>

namespace tepimola::services {

// The seam to the system.
class SystemCalls;

// The console's stream: 1 is standard output.
inline constexpr int kStandardOutput = 1;

// Writes the bytes to `stream` (a descriptor on POSIX; kStandardOutput on every system) as far
// as it takes them, waiting while it is full. Best effort: a closed or broken stream loses the
// bytes and the run goes on.
void WriteConsoleBytes(SystemCalls& system, int stream, std::string_view bytes);

// A report written before any console is set up, or instead of one (code page 437): on a
// terminal in the characters it shows, as the console would write it; anywhere else the bytes as
// they are, as the redirected stream keeps them. Best effort, as WriteConsoleBytes.
void WriteReportBytes(SystemCalls& system, std::string_view cp437);

// The environment variable's value, or nullptr when it is not set: its bytes on POSIX systems,
// UTF-8 on Windows, where the system keeps it in UTF-16.
const char* EnvironmentValue(SystemCalls& system, const char* name);

// A value EnvironmentValue gave, on standard output as the system shows its environment's text:
// its bytes on POSIX systems; on Windows the characters it holds on a console, its UTF-8 bytes
// anywhere else. Best effort, as WriteConsoleBytes.
void WriteEnvironmentText(SystemCalls& system, std::string_view value);

}  // namespace tepimola::services
