// What the compiler and the C++ library's headers expect of a run-time library, for a program
// that has none: the memory functions, the 64-bit divisions a 386 has no instruction for, and
// the library's error paths, which end the run as any failure does.

#include <cstddef>
#include <cstdint>
#include <new>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

// The names are the ones the compiler and the library call, reserved for exactly this.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(size) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + size) {
    return memcpy(destination, source, size);
  }
  d += size - 1;
  s += size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(size) : : "memory");
  return destination;
}

void* memset(void* destination, int value, std::size_t size) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) {
      return x[i] < y[i] ? -1 : 1;
    }
  }
  return 0;
}

void* memchr(const void* text, int value, std::size_t size) {
  const auto* t = static_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < size; ++i) {
    if (t[i] == static_cast<unsigned char>(value)) {
      return const_cast<unsigned char*>(t + i);
    }
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

// Shift and subtract: the 386 divides 32 bits by 32 bits at most.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* rest) {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 63; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((dividend >> bit) & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (rest != nullptr) {
    *rest = remainder;
  }
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return __udivmoddi4(a, b, nullptr); }

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t rest = 0;
  (void)__udivmoddi4(a, b, &rest);
  return rest;
}

namespace {
std::uint64_t Magnitude(std::int64_t value) {
  return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}
std::int64_t Signed(std::uint64_t magnitude, bool negative) {
  return static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
}
}  // namespace

// Truncating toward zero, as C++ divides.
std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  return Signed(__udivdi3(Magnitude(a), Magnitude(b)), (a < 0) != (b < 0));
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  return Signed(__umoddi3(Magnitude(a), Magnitude(b)), a < 0);
}

// No object is ever destroyed at exit: the run ends through DOS.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

[[noreturn]] void __cxa_pure_virtual() {
  tepimola::services::Fail(tepimola::services::kIllegalFunctionCall,
                           tepimola::services::sites::kRunMemory);
}

}  // extern "C"

// The C++ library's headers end a request they cannot meet through these. Each is a request
// for more than the reserve holds, or a fault of the program: error 7 either way.
namespace std {

const nothrow_t nothrow{};

[[noreturn]] void RunOutOfMemory() {
  tepimola::services::Fail(tepimola::services::kOutOfMemory, tepimola::services::sites::kRunMemory);
}

[[noreturn]] void __throw_bad_alloc() { RunOutOfMemory(); }
[[noreturn]] void __throw_bad_array_new_length() { RunOutOfMemory(); }
[[noreturn]] void __throw_length_error(const char*) { RunOutOfMemory(); }
[[noreturn]] void __throw_logic_error(const char*) { RunOutOfMemory(); }
[[noreturn]] void __throw_out_of_range(const char*) { RunOutOfMemory(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { RunOutOfMemory(); }
[[noreturn]] void __throw_invalid_argument(const char*) { RunOutOfMemory(); }
[[noreturn]] void __throw_bad_function_call() { RunOutOfMemory(); }

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)
