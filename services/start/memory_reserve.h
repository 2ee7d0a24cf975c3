#pragma once

// Memory held back from the start of the run for the way out of it. When the system is short of
// memory, the failure itself needs some: the exception that carries it and the report line. The
// reserve is taken first thing, with no exception that could fail to be thrown; the first
// allocation the system refuses afterwards releases it and ends the run with error 7, which
// then finds memory for its report.

#include <cstddef>
#include <new>

namespace tepimola::services {

class MemoryReserve {
 public:
  // Tries to take the reserve; Held() says whether it could.
  MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  // Gives back what is still held and puts the allocator's handler back as it was.
  ~MemoryReserve();

  // Whether the reserve could be taken at the start: without it the run cannot begin.
  bool Held() const { return held_; }

  // Enough for the exceptions of a failure and its report, many times over.
  static constexpr std::size_t kBytes = std::size_t{64} * 1024;

 private:
  bool held_ = false;
  std::new_handler previous_ = nullptr;
};

}  // namespace tepimola::services
