#pragma once

// What a redirected run prints, worked out from the payload's line lengths: the bar's stream,
// the verdict and the failure report.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tepimola::testing {

inline const std::string kEmptyBar(50, '\xB1');

// The shipped payload: 195 lines of 63 symbols and one of 10.
inline std::vector<std::size_t> ShippedLineLengths() {
  std::vector<std::size_t> lengths(195, 63);
  lengths.push_back(10);
  return lengths;
}

// A text the packer or the build makes from a file of `bytes` bytes: five symbols for four
// bytes (a short last group has one more than its bytes), in lines of 65,535 symbols, the last
// holding the rest.
inline std::vector<std::size_t> PackedLineLengths(long bytes) {
  constexpr std::size_t kWidth = 65535;
  std::size_t symbols =
      static_cast<std::size_t>(bytes / 4 * 5 + (bytes % 4 == 0 ? 0 : bytes % 4 + 1));
  std::vector<std::size_t> lengths;
  for (; symbols > 0; symbols -= std::min(symbols, kWidth)) {
    lengths.push_back(std::min(symbols, kWidth));
  }
  return lengths;
}

// The stream of a payload whose lines hold these many symbols of an encoder-made text (five
// symbols for four bytes), for the lines given: the empty bar, each line's full cells with a
// line end before any that do not fit in the 80-column line, then `verdict` and a line end when
// there is one.
inline std::string ExpectedStream(const std::vector<std::size_t>& lineLengths, long expectedLength,
                                  const std::string& verdict = "") {
  std::string stream = kEmptyBar;
  long column = 51;
  std::size_t symbols = 0;
  const auto print = [&](const std::string& text) {
    if (text.empty()) {
      return;
    }
    if (static_cast<long>(text.size()) > 80 - column + 1 && column != 1) {
      stream += "\r\n";
      column = 1;
    }
    stream += text;
    column += static_cast<long>(text.size());
  };
  for (const std::size_t length : lineLengths) {
    symbols += length;
    const long bytes =
        static_cast<long>(4 * (symbols / 5) + (symbols % 5 == 0 ? 0 : symbols % 5 - 1));
    print(std::string(static_cast<std::size_t>(bytes * 50 / expectedLength), '\xDB'));
  }
  if (verdict.empty()) {
    return stream;
  }
  print(verdict);
  return stream + "\r\n";
}

// The shipped payload's stream as far as the run gets before the byte numbered `byte` (from 1)
// is appended: the lines that end before it.
inline std::string StreamBeforeByte(long byte) {
  const long group = (byte - 1) / 4;
  const long symbol = 5 * group + 2 + (byte - 1) % 4;  // from 1: the prefix, then the data
  const auto linesDone = static_cast<std::size_t>((symbol - 1) / 63);
  std::vector<std::size_t> lengths = ShippedLineLengths();
  lengths.resize(linesDone);
  return ExpectedStream(lengths, 9836);
}

// The report line for an error number and its site, as in the report of a run.
inline std::string Report(const std::string& message, std::uint16_t segment, std::uint16_t offset) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", unsigned{segment}, unsigned{offset});
  return "\r\n" + message + " in Modul TEPIMOLA an Adresse " + address + "\r\n";
}

}  // namespace tepimola::testing
