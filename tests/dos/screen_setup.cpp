// SETUP.COM row column: a screen for the program to start on. Every cell a '.' in yellow on
// blue, the cursor at (row, column) in a shape of its own and the break setting on, so that
// what the program writes, scrolls and puts back can be told from what was there.
#include <cstdint>

#include "services/system/dos/real_mode.h"

namespace {

using tepimola::services::dos::Registers;

constexpr std::uint16_t kCommandTail = 0x81;

int ReadNumber(std::uint16_t& at) {
  const std::uint16_t segment = tepimola::services::dos::ProgramSegment();
  while (tepimola::services::dos::PeekByte(segment, at) == ' ') {
    ++at;
  }
  int value = 0;
  for (std::uint8_t c = tepimola::services::dos::PeekByte(segment, at); c >= '0' && c <= '9';
       c = tepimola::services::dos::PeekByte(segment, ++at)) {
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

extern "C" int tepimola_dos_checks() { return -1; }

extern "C" int tepimola_dos_main() {
  std::uint16_t at = kCommandTail;
  const int row = ReadNumber(at);
  const int column = ReadNumber(at);
  for (std::uint16_t cell = 0; cell < 80 * 25; ++cell) {
    tepimola::services::dos::PokeWord(0xB800, static_cast<std::uint16_t>(2 * cell), 0x1E2E);
  }
  Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<std::uint16_t>((row - 1) << 8 | (column - 1));
  tepimola::services::dos::VideoBios(r);
  r = {};
  r.ax = 0x0100;
  r.cx = 0x0507;
  tepimola::services::dos::VideoBios(r);
  r = {};
  r.ax = 0x3301;
  r.dx = 1;
  tepimola::services::dos::Dos(r);
  return 0;
}
