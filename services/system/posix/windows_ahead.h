#pragma once

// The text of a packed program as it is decoded: its own file seen a window at a time, each
// window mapped, its pages filled in and the one before unmapped on a thread of their own, one
// window ahead of the decoding. What the system does for the pages of a mapping (many
// thousands of them for a large text) then costs the decoding thread nothing where a second
// processor is free, and on one processor no more than mapping them itself.

#include <pthread.h>
#include <semaphore.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "payload/frame_in_windows.h"
#include "services/system/posix/system_calls.h"

namespace tepimola::services {

// Windows of this many bytes from the text's start: two at once, the one decoded and the one
// ahead, hold far less than the run's bound of resident memory.
inline constexpr std::size_t kWindowAheadBytes = std::size_t{8} << 20;

class WindowsAhead final : public payload::FileWindows {
 public:
  // The text's bytes [textAt, textEnd) of `file`, whose descriptor is `fd`. The thread starts
  // with the first View of a window that has one after it; without it (a text of one window,
  // no memory, no thread) each window is mapped on View.
  WindowsAhead(SystemCalls& system, payload::FileWindows& file, int fd, std::uint64_t textAt,
               std::uint64_t textEnd);
  WindowsAhead(const WindowsAhead&) = delete;
  WindowsAhead& operator=(const WindowsAhead&) = delete;
  // A run that ends inside its decoding (a full disk, say) still has the thread: it is stopped
  // before the memory it works on goes. The system ends the mappings.
  ~WindowsAhead() override { Stop(); }

  std::uint64_t Size() override { return file_.Size(); }
  // A range within one window of kWindowAheadBytes from the text's start. A window the system
  // refuses to map ends the run with error 7 (or the refusal's number).
  std::string_view View(std::uint64_t offset, std::size_t length) override;
  // The window stays mapped until the next one is viewed: it may be asked for again.
  void Release() override {}
  void End() override;

 private:
  struct Mapped {
    void* at = nullptr;
    std::size_t bytes = 0;
    std::uint64_t start = 0;  // the file offset of its first byte, a page's start
    std::uint64_t window = kNoWindow;
  };
  static constexpr std::uint64_t kNoWindow = ~std::uint64_t{0};

  // The file's bytes of window `window`, from their page's start on.
  void Bounds(std::uint64_t window, std::uint64_t& start, std::size_t& bytes) const;
  static void* Work(void* self);
  void Serve();
  void Start();
  // Posts what dropped_, wanted_ and stop_ say.
  void Post();
  // Waits for the end of the job posted, if one is.
  void Finish();
  // Ends the thread, if it runs.
  void Stop();

  SystemCalls& system_;
  payload::FileWindows& file_;
  int fd_;
  std::uint64_t textAt_;
  std::uint64_t textEnd_;
  std::uint64_t page_;
  Mapped current_;
  bool started_ = false;
  bool tried_ = false;
  pthread_t thread_{};
  // Semaphores rather than a condition: each post and wait orders what was written before it,
  // and they are a small part of the static C library. The run's thread posts a job and waits
  // for its end before it looks at what the thread did or asks for more.
  sem_t job_{};
  sem_t done_{};
  bool busy_ = false;  // a job posted whose end has not been waited for
  // Written by the run's thread before it posts a job:
  Mapped dropped_;                    // to be unmapped
  std::uint64_t wanted_ = kNoWindow;  // to be mapped ahead
  bool stop_ = false;
  // Written by the thread before it posts a job's end:
  Mapped ahead_;  // mapped ahead, its pages filled in
};

}  // namespace tepimola::services
