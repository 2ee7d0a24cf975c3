#include "services/start/memory_reserve.h"

#include <cstdlib>

namespace tepimola::services {

namespace {

// The allocator's handler is a plain function: the reserve it releases is the process's one.
void* reserve = nullptr;

// Called by operator new when the system refuses: releases the reserve and makes that
// allocation fail, so the run ends with error 7 while there is memory to end it with.
void ReleaseReserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() {
  reserve = std::malloc(kBytes);
  held_ = reserve != nullptr;
  if (held_) {
    // Left untouched: an allocation fails only for want of address space or commit charge
    // (RLIMIT_AS, RLIMIT_DATA, strict overcommit), which the reserve holds already; touching
    // its pages would cost every run sixteen page faults and protect against nothing.
    previous_ = std::set_new_handler(ReleaseReserve);
  }
}

MemoryReserve::~MemoryReserve() {
  if (held_) {
    std::set_new_handler(previous_);
    std::free(reserve);
    reserve = nullptr;
  }
}

}  // namespace tepimola::services
