#include "services/system/dos/system_calls.h"

#include "services/system/dos/error_mapping.h"
#include "services/system/dos/real_mode.h"

extern "C" volatile std::uint16_t tepimola_device_error;

namespace tepimola::services {

namespace {

using dos::Dos;
using dos::Near;
using dos::Registers;

// The environment's segment, in the program segment prefix.
constexpr std::uint16_t kEnvironmentField = 0x2C;
constexpr std::uint16_t kLongestEnvironment = 0x8000;
constexpr std::uint16_t kNoDeviceError = 0xFFFF;

SystemCalls::Reply Answer(const Registers& r) { return {r.carry, r.ax}; }

}  // namespace

std::uint16_t DosSystemCalls::Version() {
  Registers r;
  r.ax = 0x3000;
  Dos(r);
  return static_cast<std::uint16_t>((r.ax & 0xFF) << 8 | r.ax >> 8);
}

SystemCalls::Reply DosSystemCalls::Create(const char* name) {
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0;
  r.dx = Near(name);
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::OpenForWriting(const char* name) {
  Registers r;
  r.ax = 0x3D01;
  r.dx = Near(name);
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::OpenForReading(const char* name) {
  Registers r;
  r.ax = 0x3D00;
  r.dx = Near(name);
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::Read(std::uint16_t handle, void* into, std::uint16_t count) {
  Registers r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.dx = Near(into);
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::SeekTo(std::uint16_t handle, std::uint32_t offset) {
  Registers r;
  r.ax = 0x4200;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
  Dos(r);
  if (r.carry) {
    return Answer(r);
  }
  return {false, std::uint32_t{r.dx} << 16 | r.ax};
}

SystemCalls::Reply DosSystemCalls::Write(std::uint16_t handle, const void* bytes,
                                         std::uint16_t count) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = Near(bytes);
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::SeekToEnd(std::uint16_t handle) {
  Registers r;
  r.ax = 0x4202;
  r.bx = handle;
  Dos(r);
  if (r.carry) {
    return Answer(r);
  }
  return {false, std::uint32_t{r.dx} << 16 | r.ax};
}

SystemCalls::Reply DosSystemCalls::Close(std::uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::ForceDuplicate(std::uint16_t handle, std::uint16_t onto) {
  Registers r;
  r.ax = 0x4600;
  r.bx = handle;
  r.cx = onto;
  Dos(r);
  return Answer(r);
}

SystemCalls::Reply DosSystemCalls::DeviceInformation(std::uint16_t handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  Dos(r);
  return r.carry ? Answer(r) : Reply{false, r.dx};
}

std::uint8_t DosSystemCalls::CurrentDrive() {
  Registers r;
  r.ax = 0x1900;
  Dos(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

SystemCalls::Reply DosSystemCalls::CurrentDirectory(char* directory) {
  Registers r;
  r.ax = 0x4700;
  r.dx = 0;
  r.si = Near(directory);
  Dos(r);
  return Answer(r);
}

std::uint16_t DosSystemCalls::ExtendedError() {
  Registers r;
  r.ax = 0x5900;
  r.bx = 0;
  Dos(r);
  return r.ax;
}

int DosSystemCalls::TakeDeviceError() {
  const std::uint16_t code = tepimola_device_error;
  tepimola_device_error = kNoDeviceError;
  return code == kNoDeviceError ? -1 : code;
}

const char* DosSystemCalls::Environment(const char* name) {
  const std::uint16_t segment = dos::PeekWord(dos::ProgramSegment(), kEnvironmentField);
  if (segment == 0) {
    return nullptr;
  }
  // NAME=value strings one after another, an empty one after the last.
  std::uint16_t at = 0;
  while (at < kLongestEnvironment && dos::PeekByte(segment, at) != 0) {
    std::uint16_t i = 0;
    while (name[i] != '\0' && dos::PeekByte(segment, static_cast<std::uint16_t>(at + i)) ==
                                  static_cast<std::uint8_t>(name[i])) {
      ++i;
    }
    const bool found =
        name[i] == '\0' && dos::PeekByte(segment, static_cast<std::uint16_t>(at + i)) == '=';
    at = static_cast<std::uint16_t>(at + i);
    if (found) {
      ++at;
      std::uint16_t length = 0;
      while (length + 1u < sizeof value_ &&
             dos::PeekByte(segment, static_cast<std::uint16_t>(at + length)) != 0) {
        value_[length] =
            static_cast<char>(dos::PeekByte(segment, static_cast<std::uint16_t>(at + length)));
        ++length;
      }
      value_[length] = '\0';
      return value_;
    }
    while (at < kLongestEnvironment && dos::PeekByte(segment, at) != 0) {
      ++at;
    }
    ++at;
  }
  return nullptr;
}

const char* DosSystemCalls::ProgramPath() {
  const std::uint16_t segment = dos::PeekWord(dos::ProgramSegment(), kEnvironmentField);
  if (Version() < 0x0300 || segment == 0) {
    return nullptr;
  }
  // Behind the strings and the empty one after the last: a count of the strings that follow
  // (1), then the program's own name, fully qualified. No strings at all leave the empty one.
  std::uint16_t at = 0;
  if (dos::PeekByte(segment, 0) == 0) {
    at = 1;
  } else {
    while (at < kLongestEnvironment &&
           (dos::PeekByte(segment, at) != 0 ||
            dos::PeekByte(segment, static_cast<std::uint16_t>(at + 1)) != 0)) {
      ++at;
    }
    at = static_cast<std::uint16_t>(at + 2);
  }
  if (at >= kLongestEnvironment || dos::PeekWord(segment, at) == 0) {
    return nullptr;
  }
  at = static_cast<std::uint16_t>(at + 2);
  std::uint16_t length = 0;
  while (length + 1u < sizeof value_ &&
         dos::PeekByte(segment, static_cast<std::uint16_t>(at + length)) != 0) {
    value_[length] =
        static_cast<char>(dos::PeekByte(segment, static_cast<std::uint16_t>(at + length)));
    ++length;
  }
  value_[length] = '\0';
  return length == 0 ? nullptr : value_;
}

std::uint8_t DosSystemCalls::DiscardTypeAheadAndReadKey() {
  Registers r;
  r.ax = 0x0C07;
  Dos(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

std::uint8_t DosSystemCalls::ReadKey() {
  Registers r;
  r.ax = 0x0700;
  Dos(r);
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}

int RefusalCode(SystemCalls& system, const SystemCalls::Reply& reply) {
  int code = static_cast<int>(reply.value);
  if (system.Version() >= 0x0300) {
    code = system.ExtendedError();
  }
  const int device = system.TakeDeviceError();
  if (code == dos::kFailedOnCriticalError && device >= 0) {
    code = device + dos::kDeviceErrorBase;
  }
  return code;
}

}  // namespace tepimola::services
