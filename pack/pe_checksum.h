#pragma once

// The checksum of a Windows program (a PE image), as its optional header's CheckSum field holds
// it: the file's 16-bit little-endian words added with every carry folded back into the low
// 16 bits (a last odd byte as a word of its own), the field itself taken as 0, plus the file's
// length. Fed the file in pieces, in order, as it is written.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tepimola::tools {

class PeChecksum {
 public:
  // `fieldAt`: where the CheckSum field's four bytes lie in the file; none for a program that
  // is no PE image, which has no such field: then nothing is summed, the bytes only counted.
  explicit PeChecksum(std::optional<std::uint64_t> fieldAt)
      : fieldAt_(fieldAt.value_or(0)), summed_(fieldAt.has_value()) {}

  // The next bytes of the file.
  void Add(std::string_view bytes);
  // The field's value for the bytes added so far.
  std::uint32_t Value() const;

 private:
  // `bytes` from offset length_ on, none of them the field's.
  void AddOutsideTheField(std::string_view bytes);

  std::uint64_t fieldAt_;
  bool summed_;
  std::uint64_t length_ = 0;
  std::uint64_t sum_ = 0;  // congruent to the words' sum modulo 0xFFFF
};

// The field's value for a whole file.
std::uint32_t PeChecksumOf(std::string_view file, std::uint64_t fieldAt);

}  // namespace tepimola::tools
