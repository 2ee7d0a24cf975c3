#include "pack/parallel_encoding.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "pack/text_encoder.h"

namespace tepimola::tools {

namespace {

// Whole blocks of the encoder, about a megabyte: big enough that a step costs nothing beside
// its work, small enough that a chunk's text is still in the cache when it is handed on.
constexpr std::size_t kChunkBytes = TextEncoder::kBlockBytes * 20;

enum class SlotState { kFree, kRead, kEncoding, kEncoded };

struct Slot {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kChunkBytes);
  std::vector<char> text = std::vector<char>(TextEncoder::MostTextFor(kChunkBytes));
  std::size_t byteCount = 0;
  std::size_t textCount = 0;
  int checksum = 0;
  bool last = false;
  SlotState state = SlotState::kFree;
};

// No thread could be started beside the calling one (a limit on processes or on the address
// space): the file is then encoded on the calling thread alone.
struct NoThreads {};

class Pipeline {
 public:
  Pipeline(const ReadChunk& read, const TakeText& take, unsigned encoders)
      : read_(read), take_(take), slots_(encoders + 2) {}

  // Runs with as many of the encoders as the system lets start, at least one, else throws
  // NoThreads before anything is read.
  EncodedFile Run(unsigned encoders) {
    std::vector<std::jthread> threads;
    try {
      threads.reserve(encoders + 1);
      threads.emplace_back([this] { Guarded([this] { Hand(); }); });
      for (unsigned i = 0; i < encoders; ++i) {
        threads.emplace_back([this] { Guarded([this] { Encode(); }); });
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked: enough while the writer and one encoder run.
    } catch (const std::bad_alloc&) {
    }
    if (threads.size() < 2) {
      Stop();
      threads.clear();  // joins
      throw NoThreads{};
    }
    Guarded([this] { Read(); });
    threads.clear();  // joins
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    return result_;
  }

 private:
  // Runs a thread's part; its exception stops every other part.
  template <typename Part>
  void Guarded(Part&& part) {
    try {
      part();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::current_exception();
      }
      stopped_ = true;
      changed_.notify_all();
    }
  }

  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  Slot& SlotFor(std::size_t chunk) { return slots_[chunk % slots_.size()]; }

  // Waits until the chunk's slot is in `state`; false when the run was stopped.
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::size_t chunk, SlotState state) {
    changed_.wait(lock, [&] { return stopped_ || SlotFor(chunk).state == state; });
    return !stopped_;
  }

  void Read() {
    for (std::size_t chunk = 0;; ++chunk) {
      Slot& slot = SlotFor(chunk);
      {
        std::unique_lock lock(mutex_);
        if (!WaitFor(lock, chunk, SlotState::kFree)) {
          return;
        }
      }
      slot.byteCount = read_(slot.bytes);
      slot.last = slot.byteCount < slot.bytes.size();
      const std::lock_guard lock(mutex_);
      slot.state = SlotState::kRead;
      chunksRead_ = chunk + 1;
      changed_.notify_all();
      if (slot.last) {
        return;
      }
    }
  }

  void Encode() {
    for (;;) {
      std::size_t chunk = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return stopped_ || allTaken_ ||
                 (nextToEncode_ < chunksRead_ && SlotFor(nextToEncode_).state == SlotState::kRead);
        });
        if (stopped_ || allTaken_) {
          return;
        }
        chunk = nextToEncode_++;
        SlotFor(chunk).state = SlotState::kEncoding;
        allTaken_ = SlotFor(chunk).last;
        if (allTaken_) {
          changed_.notify_all();
        }
      }
      Slot& slot = SlotFor(chunk);
      // Each chunk is whole blocks, so it starts a line and needs nothing of the chunk before.
      TextEncoder encoder;
      slot.textCount = encoder.Add(std::span(slot.bytes).first(slot.byteCount), slot.text.data());
      if (slot.last) {
        slot.textCount += encoder.Finish(slot.text.data() + slot.textCount);
      }
      slot.checksum = encoder.Checksum();
      const std::lock_guard lock(mutex_);
      slot.state = SlotState::kEncoded;
      changed_.notify_all();
    }
  }

  void Hand() {
    for (std::size_t chunk = 0;; ++chunk) {
      Slot& slot = SlotFor(chunk);
      {
        std::unique_lock lock(mutex_);
        if (!WaitFor(lock, chunk, SlotState::kEncoded)) {
          return;
        }
      }
      take_(std::string_view(slot.text.data(), slot.textCount));
      result_.bytes += static_cast<std::int64_t>(slot.byteCount);
      result_.textLength += slot.textCount;
      result_.checksum = (result_.checksum + slot.checksum) & 255;
      const bool last = slot.last;
      const std::lock_guard lock(mutex_);
      slot.state = SlotState::kFree;
      changed_.notify_all();
      if (last) {
        return;
      }
    }
  }

  const ReadChunk& read_;
  const TakeText& take_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t chunksRead_ = 0;
  std::size_t nextToEncode_ = 0;
  bool allTaken_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  EncodedFile result_;
};

// The same text as the pipeline gives, chunk by chunk on the calling thread.
EncodedFile EncodeAlone(const ReadChunk& read, const TakeText& take) {
  Slot slot;
  EncodedFile result;
  for (;;) {
    slot.byteCount = read(slot.bytes);
    slot.last = slot.byteCount < slot.bytes.size();
    TextEncoder encoder;
    slot.textCount = encoder.Add(std::span(slot.bytes).first(slot.byteCount), slot.text.data());
    if (slot.last) {
      slot.textCount += encoder.Finish(slot.text.data() + slot.textCount);
    }
    take(std::string_view(slot.text.data(), slot.textCount));
    result.bytes += static_cast<std::int64_t>(slot.byteCount);
    result.textLength += slot.textCount;
    result.checksum = (result.checksum + encoder.Checksum()) & 255;
    if (slot.last) {
      return result;
    }
  }
}

}  // namespace

EncodedFile EncodeInParallel(const ReadChunk& read, const TakeText& take, unsigned encoders) {
  encoders = encoders == 0 ? 1 : encoders;
  std::optional<Pipeline> pipeline;
  try {
    pipeline.emplace(read, take, encoders);
  } catch (const std::bad_alloc&) {
    // No memory for all the slots: there may still be enough for the one of the calling thread.
  }
  if (pipeline) {
    try {
      return pipeline->Run(encoders);
    } catch (const NoThreads&) {
      pipeline.reset();
    }
  }
  return EncodeAlone(read, take);
}

}  // namespace tepimola::tools
