#pragma once

// The processor's and the firmware's own ways in, for the DOS half alone: a software interrupt
// with its registers, and bytes and words of memory outside the program's segment (the BIOS
// data area, video memory, the environment). The program's own data is always in DS = ES = SS.

#include <cstdint>

namespace tepimola::services::dos {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;
};

// The registers in, the registers out; DS, ES and BP are kept whatever the handler does with
// them (DOS's extended error call changes them), and every general register is taken as changed.
#define TEPIMOLA_INTERRUPT(number)                                                       \
  asm volatile("pushw %%ds\n\tpushw %%es\n\tpushw %%bp\n\tint $" #number                 \
               "\n\tpopw %%bp\n\tpopw %%es\n\tpopw %%ds"                                 \
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), \
                 "=@ccc"(r.carry)                                                        \
               :                                                                         \
               : "memory")

// DOS's services.
inline void Dos(Registers& r) { TEPIMOLA_INTERRUPT(0x21); }
// The video BIOS.
inline void VideoBios(Registers& r) { TEPIMOLA_INTERRUPT(0x10); }

#undef TEPIMOLA_INTERRUPT

// An offset within the program's segment, for DOS's and the BIOS's registers.
inline std::uint16_t Near(const void* address) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

inline std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value = 0;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%%bx), %%al"
               : "+a"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return static_cast<std::uint8_t>(value);
}

inline std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value = 0;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%%bx), %%ax"
               : "=a"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

inline void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %0, %%fs\n\tmovw %%ax, %%fs:(%%bx)"
               :
               : "r"(segment), "b"(offset), "a"(value)
               : "memory");
}

// The program's own segment: the program segment prefix, the code and the data.
inline std::uint16_t ProgramSegment() {
  std::uint16_t segment = 0;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

}  // namespace tepimola::services::dos
