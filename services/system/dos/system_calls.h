#pragma once

// The seam between the DOS half and DOS itself: every call the program makes of int 21h, so
// that a test can answer any of them with any of DOS's error codes and still run the real
// buffering and error mapping above it. The console's own BIOS and video memory calls do not
// go through here (video_screen.cpp); a test reads the screen they leave instead.

#include <cstdint>

namespace tepimola::services {

class SystemCalls {
 public:
  // DOS's answer: with the carry set, `value` is DOS's error code.
  struct Reply {
    bool refused;
    std::uint32_t value;
  };

  virtual ~SystemCalls() = default;

  // 30h: the major version in the high byte, the minor in the low one.
  virtual std::uint16_t Version() = 0;
  // 3Ch with normal attributes, 3Dh for writing only; the handle.
  virtual Reply Create(const char* name) = 0;
  virtual Reply OpenForWriting(const char* name) = 0;
  // 3Dh for reading only, and 3Fh: the bytes read, fewer only at the end of the file.
  virtual Reply OpenForReading(const char* name) = 0;
  virtual Reply Read(std::uint16_t handle, void* into, std::uint16_t count) = 0;
  // 4200h: the position moved to, from the start of the file.
  virtual Reply SeekTo(std::uint16_t handle, std::uint32_t offset) = 0;
  // 40h: the bytes stored. No bytes at all cut the file at its position.
  virtual Reply Write(std::uint16_t handle, const void* bytes, std::uint16_t count) = 0;
  // 4202h with no offset: the new position.
  virtual Reply SeekToEnd(std::uint16_t handle) = 0;
  virtual Reply Close(std::uint16_t handle) = 0;
  // 46h: `onto` closed if open, then a second handle of the file `handle` is open on.
  virtual Reply ForceDuplicate(std::uint16_t handle, std::uint16_t onto) = 0;
  // 4400h: the device information word.
  virtual Reply DeviceInformation(std::uint16_t handle) = 0;
  // 19h (0 is A:) and 47h for the current drive: its directory without drive and leading
  // backslash, into 64 bytes.
  virtual std::uint8_t CurrentDrive() = 0;
  virtual Reply CurrentDirectory(char* directory) = 0;
  // 59h, DOS 3 and later: the extended error code of the last refusal.
  virtual std::uint16_t ExtendedError() = 0;
  // The device error the critical-error handler last failed (0 to 0Ch, 0Fh), or -1; reading
  // it forgets it.
  virtual int TakeDeviceError() = 0;
  // The environment variable's value, or nullptr when it is not set.
  virtual const char* Environment(const char* name) = 0;
  // The program's own file as DOS 3.0 and later name it behind the environment, or nullptr
  // (DOS 2, or no environment).
  virtual const char* ProgramPath() = 0;
  // 0C07h: keys typed ahead discarded, then one key without echo; 07h: the next key.
  virtual std::uint8_t DiscardTypeAheadAndReadKey() = 0;
  virtual std::uint8_t ReadKey() = 0;
};

// DOS itself.
class DosSystemCalls final : public SystemCalls {
 public:
  std::uint16_t Version() override;
  Reply Create(const char* name) override;
  Reply OpenForWriting(const char* name) override;
  Reply OpenForReading(const char* name) override;
  Reply Read(std::uint16_t handle, void* into, std::uint16_t count) override;
  Reply SeekTo(std::uint16_t handle, std::uint32_t offset) override;
  Reply Write(std::uint16_t handle, const void* bytes, std::uint16_t count) override;
  Reply SeekToEnd(std::uint16_t handle) override;
  Reply Close(std::uint16_t handle) override;
  Reply ForceDuplicate(std::uint16_t handle, std::uint16_t onto) override;
  Reply DeviceInformation(std::uint16_t handle) override;
  std::uint8_t CurrentDrive() override;
  Reply CurrentDirectory(char* directory) override;
  std::uint16_t ExtendedError() override;
  int TakeDeviceError() override;
  const char* Environment(const char* name) override;
  const char* ProgramPath() override;
  std::uint8_t DiscardTypeAheadAndReadKey() override;
  std::uint8_t ReadKey() override;

 private:
  // Where a variable's value is copied from the environment's segment; a value DOS's command
  // line could set fits.
  char value_[256] = {};
};

// DOS's code for a refusal: the extended error where DOS 3 and later give it, and for a call
// the critical-error handler failed, the device's own condition.
int RefusalCode(SystemCalls& system, const SystemCalls::Reply& reply);

}  // namespace tepimola::services
