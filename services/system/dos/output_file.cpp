// The output file's system half on DOS: the handle calls of int 21h, error_mapping.h for what
// each of DOS's codes means. Names are resolved against the current drive and directory and
// upper-cased, as DOS itself names its files.
#include "services/file/output_file.h"

#include <string>

#include "services/failure/error_numbers.h"
#include "services/file/file_name.h"
#include "services/system/dos/error_mapping.h"
#include "services/system/dos/system_calls.h"

namespace tepimola::services {

namespace {

using dos::DosStep;
using dos::ErrorNumberFor;

constexpr std::size_t kLongestName = 129;
constexpr std::size_t kDirectoryRoom = 64;
// Device information: the handle is a device, not a file.
constexpr std::uint32_t kIsDevice = 0x80;
// The largest write the program issues at once.
constexpr std::size_t kLargestWrite = 0x8000;

int Refusal(SystemCalls& system, DosStep step, const SystemCalls::Reply& reply) {
  return ErrorNumberFor(step, RefusalCode(system, reply));
}

}  // namespace

std::string OutputFile::ResolveName(std::string_view name, std::string& openable) {
  CheckFileName(name);
  const char drive = static_cast<char>('A' + system_.CurrentDrive());
  char current[kDirectoryRoom + 1] = {};
  if (const auto reply = system_.CurrentDirectory(current); reply.refused) {
    Fail(Refusal(system_, DosStep::kCurrentDirectory, reply), sites::kOpenCurrentDirectory);
  }
  std::string directory = "/";
  for (const char* c = current; *c != '\0'; ++c) {
    directory += *c == '\\' ? '/' : *c;
  }
  std::string resolved;
  resolved += drive;
  resolved += ':';
  for (const char c : ResolveFileName(directory, name)) {
    resolved += c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (resolved.size() > kLongestName) {
    Fail(kBadFileName, sites::kOpenName);
  }
  openable = resolved;
  return resolved;
}

// DOS gives no identity of an open file: the resolved name, upper-cased as DOS keeps names,
// is what tells two files apart.
std::string OutputFile::OpenedFileKey(int /*handle*/, std::string resolvedName) {
  return resolvedName;
}

int OutputFile::OpenHandle(const std::string& openable, bool& /*cutPending*/) {
  const char* const name = openable.c_str();
  auto opened = system_.OpenForWriting(name);
  if (opened.refused) {
    const int code = RefusalCode(system_, opened);
    constexpr int kNoSuchFile = 2;
    if (code != kNoSuchFile) {
      Fail(ErrorNumberFor(DosStep::kOpen, code), sites::kOpenExisting);
    }
    // Created with normal attributes and closed, then opened for writing like any file.
    const auto created = system_.Create(name);
    if (created.refused) {
      Fail(Refusal(system_, DosStep::kCreate, created), sites::kOpenCreate);
    }
    (void)system_.Close(static_cast<std::uint16_t>(created.value));
    opened = system_.OpenForWriting(name);
    if (opened.refused) {
      Fail(Refusal(system_, DosStep::kReopen, opened), sites::kOpenAgain);
    }
  }
  const auto handle = static_cast<std::uint16_t>(opened.value);
  // A device's name (CON, NUL, a printer) is no file to write the payload into.
  if (const auto info = system_.DeviceInformation(handle);
      !info.refused && (info.value & kIsDevice) != 0) {
    (void)system_.Close(handle);
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  // The cut stays pending even for a file this open created: DOS's cut is a write of no bytes,
  // which costs nothing on an empty file, and it keeps one order of calls for both.
  return handle;
}

// The zero-byte write cuts the file on DOS. DOSBox's FAT driver ignores it, so the length is
// asked after it; a file still longer is created again on its name, which cuts it there, and
// the new handle takes the old one's number.
int OutputFile::CutHandle(int handle, const std::string& openable) {
  const auto old = static_cast<std::uint16_t>(handle);
  if (const auto cut = system_.Write(old, nullptr, 0); cut.refused) {
    return Refusal(system_, DosStep::kWrite, cut);
  }
  const auto end = system_.SeekToEnd(old);
  if (end.refused) {
    return Refusal(system_, DosStep::kSeek, end);
  }
  if (end.value == 0) {
    return 0;
  }
  const auto created = system_.Create(openable.c_str());
  if (created.refused) {
    return Refusal(system_, DosStep::kWrite, created);
  }
  const auto fresh = static_cast<std::uint16_t>(created.value);
  const auto moved = system_.ForceDuplicate(fresh, old);
  (void)system_.Close(fresh);
  return moved.refused ? Refusal(system_, DosStep::kWrite, moved) : 0;
}

int OutputFile::WriteHandle(int handle, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const auto part = static_cast<std::uint16_t>(count < kLargestWrite ? count : kLargestWrite);
    const auto reply = system_.Write(static_cast<std::uint16_t>(handle), bytes, part);
    if (reply.refused) {
      return Refusal(system_, DosStep::kWrite, reply);
    }
    // DOS stores fewer bytes than asked only when the disk is full.
    if (reply.value < part) {
      return kDiskFull;
    }
    bytes += part;
    count -= part;
  }
  return 0;
}

int OutputFile::SeekHandleToEnd(int handle) {
  const auto reply = system_.SeekToEnd(static_cast<std::uint16_t>(handle));
  return reply.refused ? Refusal(system_, DosStep::kSeek, reply) : 0;
}

int OutputFile::CloseSystemHandle(int handle) {
  const auto reply = system_.Close(static_cast<std::uint16_t>(handle));
  return reply.refused ? Refusal(system_, DosStep::kClose, reply) : 0;
}

// Measured after the close, from the file opened again: a DOS cache (DOSBox's among them) can
// report a last short write as done and lose it at the close.
int OutputFile::CloseMeasuringLength(int handle, const std::string& openable,
                                     std::int64_t& length) {
  if (const int refused = CloseSystemHandle(handle); refused != 0) {
    return refused;
  }
  // Refused right after the close, the file is as lost as at the close itself.
  const auto opened = system_.OpenForReading(openable.c_str());
  if (opened.refused) {
    return Refusal(system_, DosStep::kReopen, opened);
  }
  const auto reader = static_cast<std::uint16_t>(opened.value);
  if (const auto end = system_.SeekToEnd(reader); !end.refused) {
    length = end.value;
  }
  (void)system_.Close(reader);
  return 0;
}

}  // namespace tepimola::services
