/*
 * Turns bytes into the payload's text the plain way, one symbol at a time. EncodeSymbols makes the
 * unbroken symbols, from which TextChecksum and SplitIntoLines then work separately, so the sum
 * must be taken before the line ends go in.
 */
#include "pack/payload_encoder.h"

#include <algorithm>

#include "payload/format.h"

namespace tepimola::tools {

namespace {

using payload::kBase;
using payload::kGroupBytes;
using payload::SymbolFor;
using payload::SymbolValue;

std::size_t EncodedLength(std::size_t byteCount) {
  const std::size_t rest = byteCount % kGroupBytes;
  return byteCount / kGroupBytes * payload::kGroupSymbols + (rest == 0 ? 0 : rest + 1);
}

}  // namespace

std::string EncodeSymbols(std::span<const unsigned char> bytes) {
  std::string symbols;
  symbols.reserve(EncodedLength(bytes.size()));
  for (std::size_t start = 0; start < bytes.size(); start += kGroupBytes) {
    const auto group = bytes.subspan(start, std::min(kGroupBytes, bytes.size() - start));
    // The prefix holds each byte's quotient by 86 as a base-3 digit, first byte lowest: bytes 255
    // and 100 give 2 + 1 * 3 = 5, then data values 83 and 14.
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
  // At least 1, since the reserve below divides by the width even for empty text.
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
