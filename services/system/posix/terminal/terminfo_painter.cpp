#include "services/system/posix/terminal/terminfo_painter.h"

#include <utility>

namespace tepimola::services {

TerminfoPainter::TerminfoPainter(TerminalSession& session, const TerminalDescription& description,
                                 GlyphTable glyphs, int height)
    : session_(session), description_(description), glyphs_(std::move(glyphs)), height_(height) {}

void TerminfoPainter::MoveCursor(int row, int column) {
  out_ += description_.Send(description_.cursorAddress, row - 1, column - 1);
}

void TerminfoPainter::ShowGlyphs(std::string_view cp437) { glyphs_.Translate(cp437, out_); }

void TerminfoPainter::ScrollWindow() {
  // A line feed on the scroll region's bottom row scrolls that region only.
  MoveCursor(height_ - 1, 1);
  out_ += description_.scrollForward.empty() ? std::string("\n")
                                             : description_.Send(description_.scrollForward);
}

void TerminfoPainter::Flush() {
  session_.Send(out_);
  out_.clear();
}

}  // namespace tepimola::services
