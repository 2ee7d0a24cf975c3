#include "payload/frame_in_windows.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>

#include "payload/chunk_digest.h"
#include "payload/frame_layout.h"

namespace tepimola::payload {

namespace {

using frame_trailer::kDigestBytes;

// A window's digests are copied out before its chunks are viewed: at most this many at once,
// so that a frame of tiny chunks still checks in a bounded room.
constexpr std::size_t kMostChunksInWindow = 4096;
// Beyond this many threads the check waits on the memory, not on the digests.
constexpr unsigned kMostThreads = 8;
// A checking thread needs little stack: the digest's state is in registers and a few lines.
constexpr std::size_t kHelperStack = std::size_t{256} << 10;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::uint64_t GetNumber(std::string_view from, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kDigestBytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[at + i])} << (8 * i);
  }
  return value;
}

// The chunks of one window: `count` chunks from the one numbered `first`, the window's
// `length` bytes starting at `at` in the file: seen in `bytes`, or read by each thread where
// `reader` is set.
struct WindowOfChunks {
  std::string_view bytes;
  FileWindows* reader = nullptr;
  std::uint64_t at = 0;
  std::uint64_t length = 0;
  std::size_t first = 0;
  std::size_t count = 0;
  std::uint32_t chunkBytes = 0;
  const std::uint64_t* digests = nullptr;
  const LeftOutFields* leftOut = nullptr;
};

// Whether chunk `index` of the window matches its digest; a refused read sets `error`.
bool ChunkOfWindowIsWhole(const WindowOfChunks& window, std::size_t index, char* buffer,
                          int& error) {
  const std::uint64_t begin = std::uint64_t{index} * window.chunkBytes;
  const auto length =
      static_cast<std::size_t>(std::min<std::uint64_t>(window.chunkBytes, window.length - begin));
  std::string_view bytes;
  if (window.reader != nullptr) {
    if (window.reader->ReadAt(window.at + begin, buffer, length, error) != length) {
      return false;
    }
    bytes = {buffer, length};
  } else {
    bytes = window.bytes.substr(static_cast<std::size_t>(begin), length);
  }
  return DigestOfChunk(bytes, window.at + begin, *window.leftOut) == window.digests[index];
}

// A buffer of `bytes` for the chunks a thread reads, or none where there is no memory for it.
std::unique_ptr<char[]> ChunkBuffer(std::size_t bytes) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[bytes]);
}

// Threads that check the chunks of each window side by side with the calling one, started once
// for the whole check: each takes the next chunk not yet taken. The first chunk found damaged
// is kept; one after it is not checked.
class CheckingCrew {
 public:
  // With `chunkBytes` above 0, each thread reads the chunks it takes into a buffer of that
  // size: no more threads than a window's room holds buffers for, and none that has none.
  CheckingCrew(unsigned threads, std::size_t chunkBytes) {
    if (chunkBytes > 0) {
      threads = std::min<unsigned>(
          threads, static_cast<unsigned>(std::max<std::size_t>(1, kWindowBytes / chunkBytes)));
      ownBuffer_ = ChunkBuffer(chunkBytes);
      for (unsigned i = 0; ownBuffer_ != nullptr && i + 1 < std::min(threads, kMostThreads); ++i) {
        buffers_.at(i) = ChunkBuffer(chunkBytes);
        if (buffers_.at(i) == nullptr) {
          threads = i + 1;
          break;
        }
      }
    }
    (void)sem_init(&start_, 0, 0);
    (void)sem_init(&done_, 0, 0);
    pthread_attr_t attributes;
    const bool small = pthread_attr_init(&attributes) == 0;
    if (small) {
      (void)pthread_attr_setstacksize(&attributes, kHelperStack);
    }
    const unsigned wanted = std::min(threads, kMostThreads) - std::min(threads, 1U);
    // A thread that cannot start leaves its share to those that did and to this one.
    while (started_ < wanted && pthread_create(&helpers_.at(started_),
                                               small ? &attributes : nullptr, Helper, this) == 0) {
      ++started_;
    }
    if (small) {
      (void)pthread_attr_destroy(&attributes);
    }
  }
  CheckingCrew(const CheckingCrew&) = delete;
  CheckingCrew& operator=(const CheckingCrew&) = delete;
  ~CheckingCrew() {
    stop_ = true;
    for (unsigned i = 0; i < started_; ++i) {
      (void)sem_post(&start_);
    }
    for (unsigned i = 0; i < started_; ++i) {
      (void)pthread_join(helpers_.at(i), nullptr);
    }
    (void)sem_destroy(&done_);
    (void)sem_destroy(&start_);
  }

  // Whether the chunks can be read rather than viewed: the calling thread has its buffer.
  bool Reads() const { return ownBuffer_ != nullptr; }

  // The index in the window of its first damaged chunk, or kNone; a refused read is reported
  // through the reader on this thread.
  std::size_t Check(const WindowOfChunks& window) {
    window_ = window;
    next_.store(0, std::memory_order_relaxed);
    firstDamaged_.store(kNone, std::memory_order_relaxed);
    refusal_.store(0, std::memory_order_relaxed);
    // One start for each helper, one end from each: a helper that takes two starts works the
    // window twice (the second time finding nothing left) and ends twice, and one that took
    // none has not touched it. Every start's work is over before the window's bytes go.
    for (unsigned i = 0; i < started_; ++i) {
      (void)sem_post(&start_);
    }
    Work(window, ownBuffer_.get());
    for (unsigned i = 0; i < started_; ++i) {
      Wait(done_);
    }
    if (const int refusal = refusal_.load(std::memory_order_relaxed); refusal != 0) {
      window.reader->ReadRefused(refusal);
    }
    return firstDamaged_.load(std::memory_order_relaxed);
  }

 private:
  void Work(const WindowOfChunks& window, char* buffer) {
    for (;;) {
      const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= window.count) {
        return;
      }
      int error = 0;
      if (index > firstDamaged_.load(std::memory_order_relaxed) ||
          ChunkOfWindowIsWhole(window, index, buffer, error)) {
        continue;
      }
      if (error != 0) {
        int none = 0;
        (void)refusal_.compare_exchange_strong(none, error, std::memory_order_relaxed);
      }
      std::size_t known = firstDamaged_.load(std::memory_order_relaxed);
      while (index < known &&
             !firstDamaged_.compare_exchange_weak(known, index, std::memory_order_relaxed)) {
      }
    }
  }

  static void* Helper(void* crew) {
    static_cast<CheckingCrew*>(crew)->Serve();
    return nullptr;
  }

  // A semaphore's wait, through the signals that interrupt it.
  static void Wait(sem_t& semaphore) {
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
  }

  void Serve() {
    char* const buffer = buffers_.at(serving_.fetch_add(1, std::memory_order_relaxed)).get();
    for (;;) {
      Wait(start_);
      if (stop_) {
        break;
      }
      Work(window_, buffer);
      (void)sem_post(&done_);
    }
  }

  // Semaphores rather than a condition: each post and wait orders what was written before it,
  // and they are a small part of the static C library.
  sem_t start_{};
  sem_t done_{};
  std::array<pthread_t, kMostThreads - 1> helpers_{};
  std::unique_ptr<char[]> ownBuffer_;
  std::array<std::unique_ptr<char[]>, kMostThreads - 1> buffers_{};
  unsigned started_ = 0;
  std::atomic<unsigned> serving_{0};  // helpers that took their buffer
  // Written by the calling thread before it posts the starts:
  WindowOfChunks window_{};
  bool stop_ = false;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> firstDamaged_{kNone};
  std::atomic<int> refusal_{0};  // the first refused read's number
};

// The frame's own digest over its name, padding, digests and trailer, all in one window; the
// name kept and the padding's bytes looked at.
bool FrameDigestHolds(FileWindows& file, const FrameLayout& layout, std::string& name,
                      bool& paddingZero) {
  if (layout.hashedBytes > kLongestFrame) {
    return false;
  }
  const std::string_view frame =
      file.View(layout.nameAt, static_cast<std::size_t>(layout.hashedBytes));
  const DigestPiece piece{frame.data(), frame.size()};
  const bool holds = DigestOfPieces(&piece, 1) == layout.frameDigest;
  name.assign(frame.substr(0, static_cast<std::size_t>(layout.nameBytes)));
  const std::string_view padding = frame.substr(static_cast<std::size_t>(layout.nameBytes),
                                                static_cast<std::size_t>(layout.paddingBytes));
  paddingZero = padding.find_first_not_of('\0') == std::string_view::npos;
  file.Release();
  return holds;
}

// The chunks of one part (the program's or the text's) in order, a window at a time; the
// first damaged one ends the check.
bool PartIsWhole(FileWindows& file, const FrameLayout& layout, const LeftOutFields& leftOut,
                 std::uint64_t partAt, std::uint64_t partBytes, std::uint64_t firstChunk,
                 CheckingCrew& crew, std::vector<std::uint64_t>* kept) {
  const std::uint64_t chunks = ChunksIn(partBytes, layout.chunkBytes);
  // Chunks that are read need no view: as many at once as their digests' room holds, so the
  // threads wait for each other seldom.
  const std::uint64_t perWindow =
      crew.Reads()
          ? kMostChunksInWindow
          : std::clamp<std::uint64_t>(kWindowBytes / layout.chunkBytes, 1, kMostChunksInWindow);
  std::vector<std::uint64_t> digests(static_cast<std::size_t>(std::min(perWindow, chunks)));
  for (std::uint64_t chunk = 0; chunk < chunks; chunk += perWindow) {
    const auto count = static_cast<std::size_t>(std::min(perWindow, chunks - chunk));
    const std::string_view stored =
        file.View(layout.digestsAt + (firstChunk + chunk) * kDigestBytes, count * kDigestBytes);
    for (std::size_t i = 0; i < count; ++i) {
      digests[i] = GetNumber(stored, i * kDigestBytes);
    }
    if (kept != nullptr) {
      kept->insert(kept->end(), digests.begin(),
                   digests.begin() + static_cast<std::ptrdiff_t>(count));
    }
    const std::uint64_t begin = partAt + chunk * layout.chunkBytes;
    const std::uint64_t end =
        std::min(begin + count * std::uint64_t{layout.chunkBytes}, partAt + partBytes);
    WindowOfChunks window{{},
                          nullptr,
                          begin,
                          end - begin,
                          static_cast<std::size_t>(firstChunk + chunk),
                          count,
                          layout.chunkBytes,
                          digests.data(),
                          &leftOut};
    if (crew.Reads()) {
      window.reader = &file;
    } else {
      window.bytes = file.View(begin, static_cast<std::size_t>(end - begin));
    }
    if (crew.Check(window) != kNone) {
      file.Release();
      return false;
    }
  }
  file.Release();
  return true;
}

}  // namespace

FrameInWindows CheckFrameInWindows(FileWindows& file, const LeftOutFields& leftOut,
                                   unsigned threads, bool keepTextDigests) {
  FrameInWindows found;
  const std::uint64_t size = file.Size();
  if (size < kTrailerBytes) {
    return found;
  }
  FrameLayout layout;
  found.check = LayOutFrame(file.View(size - kTrailerBytes, kTrailerBytes), size, layout);
  file.Release();
  if (found.check != FrameCheck::kGood) {
    return found;
  }
  found.check = FrameCheck::kDamagedFrame;
  bool paddingZero = true;
  std::string name;
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand. A
  // chunk longer than a window is refused here, before any is viewed.
  if (!FrameDigestHolds(file, layout, name, paddingZero) || !FrameFieldsHold(layout, leftOut) ||
      !paddingZero || !IsFileNameAlone(name)) {
    return found;
  }
  CheckingCrew crew(threads, file.ReadsAnywhere() ? layout.chunkBytes : 0);
  if (!PartIsWhole(file, layout, leftOut, 0, layout.programBytes, 0, crew, nullptr)) {
    found.check = FrameCheck::kDamagedProgram;
    return found;
  }
  if (!PartIsWhole(file, layout, leftOut, layout.programBytes, layout.textBytes,
                   layout.programChunks, crew, keepTextDigests ? &found.textDigests : nullptr)) {
    found.check = FrameCheck::kDamagedText;
    found.textDigests.clear();
    return found;
  }
  found.check = FrameCheck::kGood;
  found.textOffset = layout.programBytes;
  found.textLength = layout.textBytes;
  found.expectedLength = static_cast<std::int32_t>(layout.expectedLength);
  found.expectedChecksum = static_cast<std::int16_t>(layout.expectedChecksum);
  found.outputName = std::move(name);
  found.chunkBytes = layout.chunkBytes;
  found.firstTextChunk = layout.programChunks;
  return found;
}

bool TextChunkIsWhole(const FrameInWindows& frame, std::size_t chunk, std::string_view bytes) {
  const DigestPiece piece{bytes.data(), bytes.size()};
  return chunk < frame.textDigests.size() && DigestOfPieces(&piece, 1) == frame.textDigests[chunk];
}

}  // namespace tepimola::payload
