#include "services/console/teletype_console.h"

#include <utility>

#include "services/console/fit_rule.h"

namespace tepimola::services {

TeletypeConsole::TeletypeConsole(std::unique_ptr<TerminalSession> session, GlyphTable glyphs,
                                 int width)
    : session_(std::move(session)), glyphs_(std::move(glyphs)), width_(width) {}

void TeletypeConsole::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    out_ += "\r\n";
    column_ = 1;
  }
  for (const char c : text) {
    // The wrap is done here, not left to the terminal, whose own wrap state differs by kind.
    if (column_ == width_ + 1) {
      out_ += "\r\n";
      column_ = 1;
    }
    glyphs_.Translate(std::string_view(&c, 1), out_);
    ++column_;
  }
  Send();
}

void TeletypeConsole::LineEnd() {
  out_ += "\r\n";
  column_ = 1;
  Send();
}

void TeletypeConsole::MoveToColumn1() {
  out_ += '\r';
  column_ = 1;
  Send();
}

void TeletypeConsole::WriteStream(std::string_view text) {
  for (const char c : text) {
    if (c == '\r') {
      column_ = 1;
    } else if (c != '\n' && column_ <= width_) {
      ++column_;
    }
  }
  glyphs_.Translate(text, out_);
  Send();
}

void TeletypeConsole::Restore() { session_->End(); }

void TeletypeConsole::Send() {
  session_->Send(out_);
  out_.clear();
}

}  // namespace tepimola::services
