#include "payload/frame_on_threads.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <limits>

namespace tepimola::payload {

namespace {

// Beyond this many threads the check waits on the memory, not on the digests.
constexpr unsigned kMostThreads = 8;
// A thread is started for each this many bytes: below it, starting one costs more than it saves.
constexpr std::size_t kBytesForEachThread = std::size_t{16} << 20;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The chunks taken one at a time by whoever is free; the first chunk found damaged is kept.
// A chunk after one already found damaged is not checked, so every chunk before the first
// damaged one is checked whatever the order.
class SharedCheck {
 public:
  explicit SharedCheck(const FoundFrame& frame) : frame_(frame) {}

  void Work() {
    for (;;) {
      const std::size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= frame_.chunks) {
        return;
      }
      if (chunk > firstDamaged_.load(std::memory_order_relaxed) || ChunkIsWhole(frame_, chunk)) {
        continue;
      }
      std::size_t known = firstDamaged_.load(std::memory_order_relaxed);
      while (chunk < known &&
             !firstDamaged_.compare_exchange_weak(known, chunk, std::memory_order_relaxed)) {
      }
    }
  }

  std::size_t FirstDamaged() const { return firstDamaged_.load(std::memory_order_relaxed); }

 private:
  const FoundFrame& frame_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> firstDamaged_{kNone};
};

// The helpers are POSIX threads rather than std::thread: std::thread reports a thread it cannot
// start with a std::system_error, whose message brings the C library's message catalogues and
// character set conversions into every static program, a tenth of its size.
void* CheckShare(void* check) {
  static_cast<SharedCheck*>(check)->Work();
  return nullptr;
}

}  // namespace

std::size_t FirstDamagedChunk(const FoundFrame& frame, unsigned threads) {
  SharedCheck check(frame);
  std::array<pthread_t, kMostThreads - 1> helpers{};
  const std::size_t wanted =
      threads > 1 ? std::min<std::size_t>({threads - 1, frame.chunks, helpers.size()}) : 0;
  // A thread that cannot start leaves its share to those that did and to this one.
  std::size_t started = 0;
  while (started < wanted && pthread_create(&helpers[started], nullptr, CheckShare, &check) == 0) {
    ++started;
  }
  check.Work();
  for (std::size_t i = 0; i < started; ++i) {
    (void)pthread_join(helpers[i], nullptr);
  }
  const std::size_t damaged = check.FirstDamaged();
  return damaged == kNone ? frame.chunks : damaged;
}

FramedPayload PayloadInFrameOnThreads(std::string_view file, const LeftOutFields& leftOut,
                                      unsigned threads) {
  const FoundFrame frame = FindFrame(file, leftOut);
  if (frame.check != FrameCheck::kGood) {
    return {frame.check, {}};
  }
  const std::size_t damaged = FirstDamagedChunk(frame, threads);
  if (damaged != frame.chunks) {
    return {DamageOfChunk(frame, damaged), {}};
  }
  return {FrameCheck::kGood, frame.payload};
}

unsigned CheckingThreadsFor(std::size_t bytes, unsigned cores) {
  const std::size_t useful = 1 + bytes / kBytesForEachThread;
  return static_cast<unsigned>(std::min<std::size_t>({std::max(cores, 1U), kMostThreads, useful}));
}

}  // namespace tepimola::payload
