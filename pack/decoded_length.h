#pragma once

// How many bytes a payload text decodes to, found by the register rule alone: the program's
// byte counter is 32-bit signed, so a ready text that would decode past 2^31 - 1 bytes is
// refused before any program carries it.

#include <cstdint>
#include <string_view>

namespace tepimola::tools {

class DecodedLength {
 public:
  // Takes the next piece of the text, line feeds included (they end lines, and decode to
  // nothing); the count stops at the first byte out of range, where the run would end.
  void Add(std::string_view piece);
  std::int64_t Bytes() const { return bytes_; }

 private:
  std::int32_t register_ = 0;  // the decoder's trit register
  std::int64_t bytes_ = 0;
  bool ended_ = false;
};

}  // namespace tepimola::tools
