#include "tools/payload_encoder.h"

#include <algorithm>

namespace tepimola::tools {

namespace {

constexpr int kBase = 86;
constexpr std::size_t kGroupBytes = 4;

// The character for a value 0..85; 27 and 59 would be '@' and '`', which the text avoids.
char SymbolFor(int value) {
  switch (value) {
    case 27:
      return '#';
    case 59:
      return '$';
    default:
      return static_cast<char>(value + 37);
  }
}

// The value of any 8-bit character; below 37 the rule maps '#' to 27 and '$' to 59.
int SymbolValue(unsigned char code) {
  const int c = code;
  return c >= 37 ? c - 37 : (c - 37) * 32 + 91;
}

std::size_t EncodedLength(std::size_t byteCount) {
  const std::size_t rest = byteCount % kGroupBytes;
  return byteCount / kGroupBytes * (kGroupBytes + 1) + (rest == 0 ? 0 : rest + 1);
}

}  // namespace

std::string EncodeSymbols(std::span<const unsigned char> bytes) {
  std::string symbols;
  symbols.reserve(EncodedLength(bytes.size()));
  for (std::size_t start = 0; start < bytes.size(); start += kGroupBytes) {
    const auto group = bytes.subspan(start, std::min(kGroupBytes, bytes.size() - start));
    int prefix = 0;
    int weight = 1;
    for (const unsigned char byte : group) {
      prefix += byte / kBase * weight;
      weight *= 3;
    }
    symbols += SymbolFor(prefix);
    for (const unsigned char byte : group) {
      symbols += SymbolFor(byte % kBase);
    }
  }
  return symbols;
}

std::string SplitIntoLines(std::string_view symbols, std::size_t width) {
  if (width == 0) {
    width = std::max<std::size_t>(symbols.size(), 1);
  }
  std::string text;
  text.reserve(symbols.size() + symbols.size() / width + 1);
  for (std::size_t start = 0; start < symbols.size(); start += width) {
    text += symbols.substr(start, width);
    text += '\n';
  }
  return text;
}

int TextChecksum(std::string_view symbols) {
  int sum = 0;
  for (const char c : symbols) {
    sum = (sum + SymbolValue(static_cast<unsigned char>(c))) & 255;
  }
  return sum;
}

}  // namespace tepimola::tools
