#include "pack/text_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pack/payload_encoder.h"
#include "payload/format.h"

namespace tepimola::tools {

namespace {

using payload::kBase;
using payload::kGroupBytes;
using payload::kGroupSymbols;
using payload::SymbolFor;

constexpr std::size_t kLineWidth = kPackedLineWidth;
constexpr std::size_t kBlockGroups = TextEncoder::kBlockBytes / kGroupBytes;
static_assert(kBlockGroups * kGroupSymbols == kLineWidth, "a block is one line of whole groups");
static_assert(TextEncoder::kBlockText == kLineWidth + 1);

// For a byte at place `place` (0 to 3) of a group, all it adds to the group's eight bytes: its
// data character in byte place + 1, its part of the prefix value (trit times 3 to the place) in
// byte 5, and that part plus its data value, its part of the checksum, in bytes 6 and 7. The
// four entries of a group add up without carries from one field into the next.
constexpr std::array<std::uint64_t, 256> ByteTable(int place) {
  std::array<std::uint64_t, 256> table{};
  int weight = 1;
  for (int i = 0; i < place; ++i) {
    weight *= 3;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const int prefixPart = byte / kBase * weight;
    const auto character = static_cast<unsigned char>(SymbolFor(byte % kBase));
    table[static_cast<std::size_t>(byte)] = std::uint64_t{character} << (8 * (place + 1)) |
                                            static_cast<std::uint64_t>(prefixPart) << 40 |
                                            static_cast<std::uint64_t>(prefixPart + byte % kBase)
                                                << 48;
  }
  return table;
}

constexpr std::array<std::array<std::uint64_t, 256>, 4> kByteTables = {ByteTable(0), ByteTable(1),
                                                                       ByteTable(2), ByteTable(3)};

constexpr std::array<unsigned char, payload::kPrefixLimit> PrefixCharacters() {
  std::array<unsigned char, payload::kPrefixLimit> table{};
  for (int value = 0; value < payload::kPrefixLimit; ++value) {
    table[static_cast<std::size_t>(value)] = static_cast<unsigned char>(SymbolFor(value));
  }
  return table;
}

constexpr std::array<unsigned char, payload::kPrefixLimit> kPrefixCharacters = PrefixCharacters();

// The five symbols of a whole group in the low five bytes, first symbol lowest; its checksum
// part is added to `sum`.
inline std::uint64_t GroupSymbols(const unsigned char* bytes, std::uint64_t& sum) {
  const std::uint64_t fields = kByteTables[0][bytes[0]] + kByteTables[1][bytes[1]] +
                               kByteTables[2][bytes[2]] + kByteTables[3][bytes[3]];
  sum += fields >> 48;
  return (fields & 0xFFFFFFFF00) | kPrefixCharacters[(fields >> 40) & 0xFF];
}

inline void Store(char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

// One block into its line of text; returns its checksum part. Each group is stored as eight
// bytes at once: the three beyond it are overwritten by the next group, and those of the last
// by the line end and the next block (or lie in the room to spare).
std::uint64_t EncodeBlock(const unsigned char* bytes, char* text) {
  std::uint64_t sum = 0;  // not the member: the text's stores could alias it
  for (std::size_t group = 0; group < kBlockGroups; ++group) {
    Store(text + group * kGroupSymbols, GroupSymbols(bytes + group * kGroupBytes, sum));
  }
  text[kLineWidth] = '\n';
  return sum;
}

}  // namespace

std::size_t TextEncoder::Add(std::span<const unsigned char> bytes, char* text) {
  std::size_t written = 0;
  if (waitingCount_ > 0) {
    const std::size_t take = std::min(bytes.size(), kBlockBytes - waitingCount_);
    std::memcpy(waiting_.data() + waitingCount_, bytes.data(), take);
    waitingCount_ += take;
    bytes = bytes.subspan(take);
    if (waitingCount_ < kBlockBytes) {
      return 0;
    }
    valueSum_ += EncodeBlock(waiting_.data(), text);
    written += kBlockText;
    waitingCount_ = 0;
  }
  const std::size_t blocks = bytes.size() / kBlockBytes;
  for (std::size_t block = 0; block < blocks; ++block) {
    valueSum_ += EncodeBlock(bytes.data() + block * kBlockBytes, text + written);
    written += kBlockText;
  }
  const auto rest = bytes.subspan(blocks * kBlockBytes);
  std::memcpy(waiting_.data(), rest.data(), rest.size());
  waitingCount_ = rest.size();
  return written;
}

std::size_t TextEncoder::Finish(char* text) {
  // Less than a block: the plain way, a symbol at a time.
  const std::string symbols = EncodeSymbols(std::span(waiting_).first(waitingCount_));
  waitingCount_ = 0;
  valueSum_ += static_cast<std::uint64_t>(TextChecksum(symbols));
  const std::string lines = SplitIntoLines(symbols, kLineWidth);
  std::copy(lines.begin(), lines.end(), text);
  return lines.size();
}

}  // namespace tepimola::tools
