#pragma once

// The console as a byte stream on standard output: the mode for a redirected standard output.
// It keeps a stream column of its own, so the fit rule works without a screen. Bytes go out in
// the order printed; a print again of the one before (PrintAgain) is held (with a bound) until
// something else is printed, a line ends, the failure report comes or the run ends.

#include <string>
#include <string_view>

#include "services/console/console_out.h"
#include "services/console/glyph_table.h"

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

class RedirectedStream final : public ConsoleOut {
 public:
  // Repeated prints go out at the latest when this many bytes are held.
  static constexpr std::size_t kMostHeld = std::size_t{32} * 1024;

  // The stream column counts against a line of `width` columns; every byte is sent through
  // `glyphs` (the raw table keeps the bytes as they are). `mostHeld` bounds what repeats hold,
  // for a system with little memory.
  RedirectedStream(SystemCalls& system, int fd, GlyphTable glyphs, int width = 80,
                   std::size_t mostHeld = kMostHeld);
  RedirectedStream(const RedirectedStream&) = delete;
  RedirectedStream& operator=(const RedirectedStream&) = delete;
  // Sends what is still held.
  ~RedirectedStream() override;

  void Print(std::string_view text) override;
  void PrintAgain(std::string_view text) override;
  void LineEnd() override;
  // Leaves the stream column alone: a stream has no cursor to move.
  void MoveToColumn1() override {}
  void WriteStream(std::string_view text) override;
  void Restore() override;

 private:
  void Hold(std::string_view text);
  void Flush();
  void Advance(unsigned char code);
  // The fit rule, the column and the held bytes of the last print, shown once more.
  void HoldLastPrint(std::string_view text);

  SystemCalls& system_;
  int fd_;
  GlyphTable glyphs_;
  int width_;
  std::size_t mostHeld_;
  int column_ = 1;
  std::string held_;              // translated bytes not yet written
  std::string lastTranslated_;    // the last print as sent
  bool lastMovesByWidth_ = true;  // it holds no tab, VT or FF: the column moves by its length
};

}  // namespace tepimola::services
