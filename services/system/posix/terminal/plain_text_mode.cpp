#include "services/system/posix/terminal/plain_text_mode.h"

#include <utility>

#include "services/console/fit_rule.h"

namespace tepimola::services {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

PlainTextMode::PlainTextMode(TerminalSession& session, GlyphTable glyphs, int width)
    : session_(session), glyphs_(std::move(glyphs)), width_(width) {}

void PlainTextMode::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    NewLine();
  }
  for (const char c : text) {
    // The wrap is done here, not left to the terminal, whose own wrap state differs by kind.
    if (column_ == width_ + 1) {
      NewLine();
    }
    Cell(c);
  }
  Send();
}

void PlainTextMode::LineEnd() {
  NewLine();
  Send();
}

void PlainTextMode::MoveToColumn1() { column_ = 1; }

void PlainTextMode::WriteStream(std::string_view text) {
  Reach();
  for (const char c : text) {
    if (c == '\r') {
      out_ += c;
      column_ = 1;
      reached_ = 1;
    } else if (c == '\n') {
      // The line below is new to this console: nothing of it is known to be shown.
      glyphs_.Translate(std::string_view(&c, 1), out_);
      shown_.assign(static_cast<std::size_t>(column_ - 1), ' ');
    } else {
      glyphs_.Translate(std::string_view(&c, 1), out_);
      if (column_ <= width_) {
        shown_.resize(static_cast<std::size_t>(column_ - 1), ' ');
        shown_ += c;
        ++column_;
      }
      reached_ = column_;
    }
  }
  Send();
}

void PlainTextMode::Restore() { Send(); }

void PlainTextMode::ForgetLine() {
  shown_.clear();
  reached_ = 0;  // nowhere known: the next character starts from a carriage return
}

void PlainTextMode::Cell(char cp437) {
  const auto at = static_cast<std::size_t>(column_ - 1);
  if (at < shown_.size() && shown_[at] == cp437 && reached_ != 0) {
    ++column_;
    return;
  }
  Reach();
  glyphs_.Translate(std::string_view(&cp437, 1), out_);
  shown_.resize(at, ' ');
  shown_ += cp437;
  ++column_;
  reached_ = column_;
}

void PlainTextMode::Reach() {
  if (reached_ == column_) {
    return;
  }
  const auto before = static_cast<std::size_t>(column_ - 1);
  if (reached_ == 0 || reached_ > column_) {
    out_ += '\r';
    reached_ = 1;
  }
  // Forward over what the line shows, by showing it again: a teletype has no other way.
  const auto from = static_cast<std::size_t>(reached_ - 1);
  const std::string_view shown = shown_;
  const std::string_view again =
      from < shown.size() ? shown.substr(from, before - from) : std::string_view();
  glyphs_.Translate(again, out_);
  out_.append(before - from - again.size(), ' ');
  reached_ = column_;
}

void PlainTextMode::NewLine() {
  out_ += kLineEnd;
  column_ = 1;
  reached_ = 1;
  shown_.clear();
}

void PlainTextMode::Send() {
  // A signal that ends the run mid-line leaves the shell a fresh line.
  session_.SetRestoreBytes(reached_ == 1 ? std::string_view() : kLineEnd);
  session_.Send(out_);
  out_.clear();
}

}  // namespace tepimola::services
