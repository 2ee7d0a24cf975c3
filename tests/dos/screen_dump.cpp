// AFTER.COM: what a run left behind, into AFTER.BIN: the 80 x 25 cells of video memory
// (character and attribute), then the cursor's shape and position from the BIOS data area
// (two words) and the break setting (one byte).
#include <cstdint>

#include "services/system/dos/real_mode.h"

namespace {

using tepimola::services::dos::Registers;

constexpr std::uint16_t kCells = 80 * 25;
std::uint16_t dump[kCells + 3];
const char kName[] = "AFTER.BIN";

}  // namespace

extern "C" int tepimola_dos_checks() { return -1; }

extern "C" int tepimola_dos_main() {
  namespace dos = tepimola::services::dos;
  for (std::uint16_t cell = 0; cell < kCells; ++cell) {
    dump[cell] = dos::PeekWord(0xB800, static_cast<std::uint16_t>(2 * cell));
  }
  dump[kCells] = dos::PeekWord(0x0040, 0x60);
  dump[kCells + 1] = dos::PeekWord(0x0040, 0x50);
  Registers r;
  r.ax = 0x3300;
  dos::Dos(r);
  dump[kCells + 2] = r.dx & 0xFF;
  r = {};
  r.ax = 0x3C00;
  r.dx = dos::Near(kName);
  dos::Dos(r);
  const std::uint16_t handle = r.ax;
  r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 2 * kCells + 5;
  r.dx = dos::Near(dump);
  dos::Dos(r);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Dos(r);
  return 0;
}
