#include "services/file/carried_payload.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "payload/frame.h"
#include "payload/frame_on_threads.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/frame_damage.h"
#include "services/system/posix/error_mapping.h"
#include "services/system/posix/interrupted.h"
#include "services/system/posix/system_calls.h"
#include "services/system/process.h"

namespace tepimola::services {

namespace {

constexpr const char* kOwnFile = "/proc/self/exe";

// Closes the read-only descriptor: its mapping outlives it, and a failed close loses nothing.
class ReadHandle {
 public:
  ReadHandle(SystemCalls& system, int fd) : system_(system), fd_(fd) {}
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle() { (void)system_.Close(fd_); }

 private:
  SystemCalls& system_;
  int fd_;
};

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

}  // namespace

payload::Payload CarriedPayload(SystemCalls& system) {
  const int fd = RetryInterrupted([&] { return system.Open(kOwnFile, O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) {
    Fail(ErrorNumberFor(FileStep::kOpen, errno), sites::kCarriedOpen);
  }
  const ReadHandle handle(system, fd);
  struct stat status = {};
  if (system.FileStatus(fd, &status) != 0) {
    Fail(ErrorNumberFor(FileStep::kFileStatus, errno), sites::kCarriedStatus);
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 1) {
    Fail(kIllegalFunctionCall, sites::kCarriedFrame);
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // Not populated at once: the threads that check the chunks fault their pages in side by side.
  void* const mapped = system.Map(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) {
    Fail(ErrorNumberFor(FileStep::kFileStatus, errno), sites::kCarriedMap);
  }
  // Nothing of an ELF program is rewritten by a signer: every byte is checked.
  const payload::FramedPayload framed =
      payload::PayloadInFrameOnThreads(std::string_view(static_cast<const char*>(mapped), size), {},
                                       payload::CheckingThreadsFor(size, ProcessorsToRunOn()));
  if (framed.check == payload::FrameCheck::kGood) {
    return framed.payload;
  }
  // Found damaged: reported and ended here, so that none of the damaged code runs after it.
  ReportAndEndNow(system, DamagedFrameFailure(framed.check));
}

}  // namespace tepimola::services
