#include "services/file/carried_payload.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "payload/frame.h"
#include "payload/frame_in_windows.h"
#include "payload/frame_on_threads.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/carried_text.h"
#include "services/file/frame_damage.h"
#include "services/system/posix/error_mapping.h"
#include "services/system/posix/interrupted.h"
#include "services/system/posix/system_calls.h"
#include "services/system/posix/windows_ahead.h"
#include "services/system/process.h"

namespace tepimola::services {

namespace {

constexpr const char* kOwnFile = "/proc/self/exe";

// The program's own file, a window at a time, each a read-only mapping of its descriptor: the
// run's memory is a window's whatever the file's size.
class OwnFileWindows final : public payload::FileWindows {
 public:
  OwnFileWindows(SystemCalls& system, int fd, std::uint64_t size)
      : system_(system), fd_(fd), size_(size), page_(PageBytes()) {}
  OwnFileWindows(const OwnFileWindows&) = delete;
  OwnFileWindows& operator=(const OwnFileWindows&) = delete;
  // Nothing is called at the process's exit: the system ends the mapping and the descriptor.
  ~OwnFileWindows() override = default;

  std::uint64_t Size() override { return size_; }

  std::string_view View(std::uint64_t offset, std::size_t length) override {
    Release();
    const std::uint64_t start = offset - offset % page_;
    const std::size_t bytes = static_cast<std::size_t>(offset - start) + length;
    void* const mapped =
        system_.Map(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) {
      Fail(ErrorNumberFor(FileStep::kFileStatus, errno), sites::kCarriedMap);
    }
    mapped_ = mapped;
    mappedBytes_ = bytes;
    return {static_cast<const char*>(mapped) + (offset - start), length};
  }

  void Release() override {
    if (mapped_ != nullptr) {
      (void)system_.Unmap(mapped_, mappedBytes_);
      mapped_ = nullptr;
    }
  }

  void End() override {
    Release();
    if (fd_ >= 0) {
      (void)system_.Close(fd_);
      fd_ = -1;
    }
  }

  // A file of one window is seen through one view: its pages cost less than a buffer's for
  // so few bytes.
  bool ReadsAnywhere() override { return size_ > payload::kWindowBytes; }

  // Straight to the system, not through the seam: the checking threads call it at once, and
  // the seam's stand-ins take one call at a time.
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t length, int& error) override {
    std::size_t done = 0;
    error = 0;
    while (done < length) {
      const ssize_t got =
          ::pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
      if (got > 0) {
        done += static_cast<std::size_t>(got);
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    return done;
  }

  [[noreturn]] void ReadRefused(int error) override {
    Fail(ErrorNumberFor(FileStep::kFileStatus, error), sites::kCarriedRead);
  }

 private:
  static std::uint64_t PageBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
  }

  SystemCalls& system_;
  int fd_;
  std::uint64_t size_;
  std::uint64_t page_;
  void* mapped_ = nullptr;
  std::size_t mappedBytes_ = 0;
};

// The run's own file and its text, from the check to the end of the decoding.
struct Carried {
  Carried(SystemCalls& system, int fd, std::uint64_t size) : file(system, fd, size) {}
  OwnFileWindows file;
  std::optional<WindowsAhead> ahead;
  std::optional<CarriedText> text;
};

std::unique_ptr<Carried>& TheCarried() {
  static std::unique_ptr<Carried> carried;
  return carried;
}

// The processors this process may run on, asked of the kernel directly: the C library's count
// of the machine's would read a file under /sys, which a packed program never opens.
unsigned ProcessorsToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// Whether no one can write the file while the run reads it twice. Linux refuses every writer
// of a running program's file (ETXTBSY) from its start on; an open for writing that the
// system refuses so proves it. Anything else (a system that lets it open, or refuses for
// another reason, such as the run's own lack of the right to write) proves nothing.
bool HeldFromWriters(SystemCalls& system) {
  const int fd =
      RetryInterrupted([&] { return system.Open(kOwnFile, O_WRONLY | O_CLOEXEC | O_NOCTTY, 0); });
  if (fd >= 0) {
    (void)system.Close(fd);
    return false;
  }
  return errno == ETXTBSY;
}

}  // namespace

payload::Payload CarriedPayload(SystemCalls& system) {
  const int fd = RetryInterrupted([&] { return system.Open(kOwnFile, O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) {
    Fail(ErrorNumberFor(FileStep::kOpen, errno), sites::kCarriedOpen);
  }
  struct stat status = {};
  if (system.FileStatus(fd, &status) != 0) {
    const int error = errno;
    (void)system.Close(fd);
    Fail(ErrorNumberFor(FileStep::kFileStatus, error), sites::kCarriedStatus);
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 1) {
    (void)system.Close(fd);
    Fail(kIllegalFunctionCall, sites::kCarriedFrame);
  }
  // A failed check ends the process; the descriptor goes with it.
  auto& carried = TheCarried();
  carried = std::make_unique<Carried>(system, fd, static_cast<std::uint64_t>(status.st_size));
  const bool held = HeldFromWriters(system);
  // Nothing of an ELF program is rewritten by a signer: every byte is checked.
  payload::FrameInWindows frame = payload::CheckFrameInWindows(
      carried->file, {},
      payload::CheckingThreadsFor(static_cast<std::size_t>(status.st_size), ProcessorsToRunOn()),
      !held);
  if (frame.check != payload::FrameCheck::kGood) {
    // Found damaged: reported and ended here, so that none of the damaged code runs after it.
    ReportAndEndNow(system, DamagedFrameFailure(frame.check));
  }
  // The check read its chunks into small buffers: the room of one window of the decoding is
  // proven here, before anything is created, by mapping it once.
  if (frame.textLength > 0) {
    (void)carried->file.View(frame.textOffset, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                   payload::kWindowBytes, frame.textLength)));
    carried->file.Release();
  }
  // A text no one can change is mapped a window ahead of its decoding; one that is checked
  // again as it is decoded, in the windows of its chunks.
  if (held) {
    carried->ahead.emplace(system, carried->file, fd, frame.textOffset,
                           frame.textOffset + frame.textLength);
    carried->text.emplace(*carried->ahead, std::move(frame), held, kWindowAheadBytes);
  } else {
    carried->text.emplace(carried->file, std::move(frame), held);
  }
  return carried->text->AsPayload();
}

}  // namespace tepimola::services
