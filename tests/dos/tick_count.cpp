// TICKS.COM: the BIOS's count of timer ticks (0040:006C, 18.2 a second, advanced by the timer
// interrupt only while interrupts are on) as one decimal line on standard output.
#include <cstdint>

#include "services/system/dos/real_mode.h"

namespace {

char line[12];

}  // namespace

extern "C" int tepimola_dos_checks() { return -1; }

extern "C" int tepimola_dos_main() {
  namespace dos = tepimola::services::dos;
  std::uint32_t ticks =
      dos::PeekWord(0x0040, 0x6C) | static_cast<std::uint32_t>(dos::PeekWord(0x0040, 0x6E)) << 16;
  char* end = line + sizeof line;
  *--end = '\n';
  *--end = '\r';
  char* digits = end;
  do {
    *--digits = static_cast<char>('0' + ticks % 10);
    ticks /= 10;
  } while (ticks != 0);
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint16_t>(line + sizeof line - digits);
  r.dx = dos::Near(digits);
  dos::Dos(r);
  return 0;
}
