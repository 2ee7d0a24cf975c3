#include "services/system/posix/windows_ahead.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "services/failure/code_sites.h"
#include "services/failure/failure.h"
#include "services/file/file_step.h"
#include "services/system/posix/error_mapping.h"

namespace tepimola::services {

namespace {

// Linux 5.14 on; an older system refuses it, and the pages are then read one by one.
#ifdef MADV_POPULATE_READ
constexpr int kFillPages = MADV_POPULATE_READ;
#else
constexpr int kFillPages = 22;
#endif
// The thread maps, fills and unmaps: a small stack is plenty.
constexpr std::size_t kThreadStack = std::size_t{64} << 10;

std::uint64_t PageBytes() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

}  // namespace

WindowsAhead::WindowsAhead(SystemCalls& system, payload::FileWindows& file, int fd,
                           std::uint64_t textAt, std::uint64_t textEnd)
    : system_(system),
      file_(file),
      fd_(fd),
      textAt_(textAt),
      textEnd_(textEnd),
      page_(PageBytes()) {}

void WindowsAhead::Bounds(std::uint64_t window, std::uint64_t& start, std::size_t& bytes) const {
  const std::uint64_t begin = textAt_ + window * kWindowAheadBytes;
  const std::uint64_t end = std::min<std::uint64_t>(begin + kWindowAheadBytes, textEnd_);
  start = begin - begin % page_;
  bytes = static_cast<std::size_t>(end - start);
}

void WindowsAhead::Start() {
  tried_ = true;
  pthread_attr_t attributes;
  if (sem_init(&job_, 0, 0) != 0 || sem_init(&done_, 0, 0) != 0 ||
      pthread_attr_init(&attributes) != 0) {
    return;
  }
  (void)pthread_attr_setstacksize(&attributes, kThreadStack);
  // Every signal stays with the decoding thread, as in a run without this one.
  sigset_t all;
  sigset_t before;
  (void)sigfillset(&all);
  (void)pthread_sigmask(SIG_SETMASK, &all, &before);
  started_ = pthread_create(&thread_, &attributes, Work, this) == 0;
  (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
  (void)pthread_attr_destroy(&attributes);
}

void* WindowsAhead::Work(void* self) {
  static_cast<WindowsAhead*>(self)->Serve();
  return nullptr;
}

void WindowsAhead::Post() {
  busy_ = true;
  (void)sem_post(&job_);
}

void WindowsAhead::Finish() {
  if (busy_) {
    while (sem_wait(&done_) != 0 && errno == EINTR) {
    }
    busy_ = false;
  }
}

void WindowsAhead::Serve() {
  for (;;) {
    while (sem_wait(&job_) != 0 && errno == EINTR) {
    }
    if (stop_) {
      break;
    }
    // Straight to the system: the seam's stand-ins take one call at a time, from the run's
    // own thread.
    if (dropped_.at != nullptr) {
      (void)::munmap(dropped_.at, dropped_.bytes);
    }
    Mapped ahead;
    if (wanted_ != kNoWindow) {
      Bounds(wanted_, ahead.start, ahead.bytes);
      void* const at = ::mmap(nullptr, ahead.bytes, PROT_READ, MAP_PRIVATE, fd_,
                              static_cast<off_t>(ahead.start));
      if (at != MAP_FAILED) {
        ahead.at = at;
        ahead.window = wanted_;
        if (::madvise(at, ahead.bytes, kFillPages) != 0) {
          const volatile char* const bytes = static_cast<const char*>(at);
          for (std::size_t i = 0; i < ahead.bytes; i += static_cast<std::size_t>(page_)) {
            (void)bytes[i];
          }
        }
      }
    }
    ahead_ = ahead;
    (void)sem_post(&done_);
  }
}

std::string_view WindowsAhead::View(std::uint64_t offset, std::size_t length) {
  const std::uint64_t window = (offset - textAt_) / kWindowAheadBytes;
  if (current_.window != window) {
    // No thread for a text of one window.
    if (!tried_ && textAt_ + (window + 1) * kWindowAheadBytes < textEnd_) {
      Start();
    }
    Finish();
    Mapped next;
    Mapped old = current_;
    if (ahead_.window == window) {
      next = ahead_;
    } else if (ahead_.at != nullptr) {
      (void)system_.Unmap(ahead_.at, ahead_.bytes);
    }
    ahead_ = {};
    // A window not mapped ahead is mapped here, in the room the one before leaves.
    if (next.at == nullptr) {
      if (old.at != nullptr) {
        (void)system_.Unmap(old.at, old.bytes);
        old = {};
      }
      Bounds(window, next.start, next.bytes);
      void* const at = system_.Map(nullptr, next.bytes, PROT_READ, MAP_PRIVATE, fd_,
                                   static_cast<off_t>(next.start));
      if (at == MAP_FAILED) {
        Fail(ErrorNumberFor(FileStep::kFileStatus, errno), sites::kCarriedMap);
      }
      next.at = at;
      next.window = window;
    }
    current_ = next;
    const bool more = textAt_ + (window + 1) * kWindowAheadBytes < textEnd_;
    if (started_ && (old.at != nullptr || more)) {
      dropped_ = old;
      wanted_ = more ? window + 1 : kNoWindow;
      Post();
    } else if (old.at != nullptr) {
      (void)system_.Unmap(old.at, old.bytes);
    }
  }
  return {static_cast<const char*>(current_.at) + static_cast<std::size_t>(offset - current_.start),
          length};
}

void WindowsAhead::Stop() {
  if (started_) {
    Finish();
    stop_ = true;
    Post();
    (void)pthread_join(thread_, nullptr);
    busy_ = false;
    started_ = false;
  }
}

void WindowsAhead::End() {
  Stop();
  for (Mapped* mapped : {&current_, &ahead_}) {
    if (mapped->at != nullptr) {
      (void)system_.Unmap(mapped->at, mapped->bytes);
      *mapped = {};
    }
  }
  file_.End();
}

}  // namespace tepimola::services
