#pragma once

// What the terminal's terminfo entry says it can do, read once at start. Only the few
// capabilities the screen uses are kept; a missing one is empty.

#include <optional>
#include <string>

#include "services/system/posix/system_calls.h"

namespace tepimola::services {

struct TerminalDescription {
  std::string cursorAddress;  // cup
  std::string scrollRegion;   // csr
  // The scroll region over the whole screen, whatever its size: ESC [ r where csr is of that
  // form, else empty (csr over the rows known is all there is).
  std::string scrollRegionReset;
  std::string scrollForward;     // ind
  std::string hideCursor;        // civis
  std::string showCursor;        // cnorm
  std::string defaultRendition;  // sgr0
  std::string positionRequest;   // u7, kept only when u6 says the answer is ESC [ row ; column R
  // Bracketed paste: the mode on and off (BE, BD) and the marks a paste then comes between
  // (PS, PE); all four kept, or none.
  std::string pasteOn;
  std::string pasteOff;
  std::string pasteStart;
  std::string pasteEnd;
  int screenLines = 0;  // 0 when the entry gives none
  int screenColumns = 0;
  // The terminal needs no padding: it has flow control (xon) or no pad character (npc).
  bool unpadded = false;

  // The capability with its padding resolved: sent as the entry asks, or left out where the
  // terminal needs none.
  std::string Send(const std::string& capability) const;
  // The capability with two parameters, padding resolved.
  std::string Send(const std::string& capability, int first, int second) const;
};

// The entry for `term` (from TERM). Nothing for an unknown, hard-copy or generic (dumb) one,
// nor for one the terminfo library finds damaged: what the library says of it goes to a pipe
// of the program's, never to the screen.
std::optional<TerminalDescription> LoadTerminalDescription(SystemCalls& system, const char* term,
                                                           int fd);

}  // namespace tepimola::services
