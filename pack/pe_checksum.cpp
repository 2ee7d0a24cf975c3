#include "pack/pe_checksum.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tepimola::tools {

namespace {

constexpr std::uint64_t kFieldBytes = 4;
// 2^16 is 1 modulo 0xFFFF, so a 32-bit little-endian word counts as its two 16-bit halves,
// and a high byte's 256 times its value. Sums are folded often enough not to overflow.
constexpr std::size_t kWordsBetweenFolds = std::size_t{1} << 24;

std::uint64_t Fold(std::uint64_t sum) {
  while (sum > 0xFFFF) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum;
}

std::uint64_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// `words` 32-bit little-endian words. Loaded as the processor's own where that is little-endian,
// which lets the compiler add several at once.
std::uint64_t SumOfWords(const char* from, std::size_t words) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < words; ++i, from += 4) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t word = 0;
      std::memcpy(&word, from, sizeof word);
      sum += word;
    } else {
      const auto* byte = reinterpret_cast<const unsigned char*>(from);
      sum += std::uint64_t{byte[0]} | std::uint64_t{byte[1]} << 8 | std::uint64_t{byte[2]} << 16 |
             std::uint64_t{byte[3]} << 24;
    }
  }
  return sum;
}

}  // namespace

void PeChecksum::Add(std::string_view bytes) {
  if (!summed_) {
    length_ += bytes.size();
    return;
  }
  // The field's bytes count as 0: they only move the offset on.
  const std::uint64_t end = length_ + bytes.size();
  if (end <= fieldAt_ || length_ >= fieldAt_ + kFieldBytes) {
    AddOutsideTheField(bytes);
    return;
  }
  const std::size_t before = fieldAt_ > length_ ? static_cast<std::size_t>(fieldAt_ - length_) : 0;
  AddOutsideTheField(bytes.substr(0, before));
  const std::size_t inField =
      static_cast<std::size_t>(std::min<std::uint64_t>(fieldAt_ + kFieldBytes, end) - length_);
  length_ += inField;
  AddOutsideTheField(bytes.substr(before + inField));
}

void PeChecksum::AddOutsideTheField(std::string_view bytes) {
  std::size_t at = 0;
  // A piece that starts at an odd offset starts with the high byte of a word.
  if ((length_ & 1) != 0 && !bytes.empty()) {
    sum_ += Byte(bytes, 0) << 8;
    at = 1;
  }
  while (bytes.size() - at >= 4) {
    const std::size_t words = std::min((bytes.size() - at) / 4, kWordsBetweenFolds);
    sum_ = Fold(sum_ + Fold(SumOfWords(bytes.data() + at, words)));
    at += words * 4;
  }
  for (; at < bytes.size(); ++at) {
    sum_ += Byte(bytes, at) << ((at & 1) != (length_ & 1) ? 8 : 0);
  }
  sum_ = Fold(sum_);
  length_ += bytes.size();
}

std::uint32_t PeChecksum::Value() const { return static_cast<std::uint32_t>(Fold(sum_) + length_); }

std::uint32_t PeChecksumOf(std::string_view file, std::uint64_t fieldAt) {
  PeChecksum checksum(fieldAt);
  checksum.Add(file);
  return checksum.Value();
}

}  // namespace tepimola::tools
