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

// The environment variable's value, or nullptr when it is not set.
const char* EnvironmentValue(SystemCalls& system, const char* name);

}  // namespace tepimola::services
