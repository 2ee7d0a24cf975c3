#pragma once

#include "services/system/dos/system_calls.h"

namespace tepimola::services {

// Whether the handle is the console itself, by its device information: a character device that
// is the standard input (handle 0) or output (any other) of the console.
inline bool IsConsoleDevice(SystemCalls& system, int handle) {
  constexpr std::uint32_t kDevice = 0x80;
  constexpr std::uint32_t kConsoleInput = 0x01;
  constexpr std::uint32_t kConsoleOutput = 0x02;
  const auto info = system.DeviceInformation(static_cast<std::uint16_t>(handle));
  const std::uint32_t which = handle == 0 ? kConsoleInput : kConsoleOutput;
  return !info.refused && (info.value & kDevice) != 0 && (info.value & which) != 0;
}

}  // namespace tepimola::services
