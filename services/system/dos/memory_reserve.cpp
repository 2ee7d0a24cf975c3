#include "services/system/dos/memory_reserve.h"

#include <cstdint>
#include <new>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::services::dos {

namespace {

// Each block starts with its size (header included) and whether it is in use.
struct Header {
  std::uint16_t size;
  std::uint16_t used;
};
constexpr std::size_t kAlignment = 4;

alignas(kAlignment) unsigned char reserve[kReserveBytes];

Header* At(std::size_t offset) { return reinterpret_cast<Header*>(reserve + offset); }

// The whole reserve is one free block until the first allocation.
void Prepare() {
  if (At(0)->size == 0) {
    At(0)->size = static_cast<std::uint16_t>(kReserveBytes);
  }
}

// Set once the run has run out: from then on the part kept back is handed out too.
bool reportReserveReleased = false;

std::size_t Limit() {
  return reportReserveReleased ? kReserveBytes : kReserveBytes - kReportReserveBytes;
}

}  // namespace

void* TakeMemory(std::size_t size) {
  Prepare();
  const std::size_t need = (size + sizeof(Header) + kAlignment - 1) / kAlignment * kAlignment;
  for (std::size_t offset = 0; offset < kReserveBytes; offset += At(offset)->size) {
    Header* block = At(offset);
    // Free neighbours become one before the block is judged.
    while (block->used == 0 && offset + block->size < kReserveBytes &&
           At(offset + block->size)->used == 0) {
      block->size = static_cast<std::uint16_t>(block->size + At(offset + block->size)->size);
    }
    if (block->used != 0 || block->size < need || offset + need > Limit()) {
      continue;
    }
    if (block->size - need >= sizeof(Header) + kAlignment) {
      Header* rest = At(offset + need);
      rest->size = static_cast<std::uint16_t>(block->size - need);
      rest->used = 0;
      block->size = static_cast<std::uint16_t>(need);
    }
    block->used = 1;
    return block + 1;
  }
  return nullptr;
}

void ReleaseReportReserve() { reportReserveReleased = true; }

void GiveBack(void* block) {
  if (block != nullptr) {
    (static_cast<Header*>(block) - 1)->used = 0;
  }
}

}  // namespace tepimola::services::dos

namespace {

// Memory the run cannot have ends it with error 7; the report finds the part kept back for it.
void* TakeOrFail(std::size_t size) {
  if (void* block = tepimola::services::dos::TakeMemory(size)) {
    return block;
  }
  tepimola::services::dos::ReleaseReportReserve();
  tepimola::services::Fail(tepimola::services::kOutOfMemory, tepimola::services::sites::kRunMemory);
}

}  // namespace

using tepimola::services::dos::GiveBack;
using tepimola::services::dos::TakeMemory;

void* operator new(std::size_t size) { return TakeOrFail(size); }
void* operator new[](std::size_t size) { return TakeOrFail(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TakeMemory(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TakeMemory(size); }
void operator delete(void* block) noexcept { GiveBack(block); }
void operator delete[](void* block) noexcept { GiveBack(block); }
void operator delete(void* block, std::size_t) noexcept { GiveBack(block); }
void operator delete[](void* block, std::size_t) noexcept { GiveBack(block); }
