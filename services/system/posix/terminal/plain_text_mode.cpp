#include "services/system/posix/terminal/plain_text_mode.h"

#include <algorithm>
#include <utility>

#include "services/console/fit_rule.h"

namespace tepimola::services {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

PlainTextMode::PlainTextMode(TerminalSession& session, GlyphTable glyphs, int width,
                             CursorBytes cursor, bool hidden)
    : session_(session),
      glyphs_(std::move(glyphs)),
      width_(width),
      cursor_(std::move(cursor)),
      restoreMidLine_(std::string(kLineEnd) + cursor_.show) {
  if (cursor_.hide.empty() || cursor_.show.empty()) {
    cursor_ = {};
    restoreMidLine_ = kLineEnd;
  }
  hidden_ = hidden && !cursor_.show.empty();
  session_.SetRestoreBytes(hidden_ ? cursor_.show : std::string_view());
}

void PlainTextMode::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    NewLine();
  }
  if (column_ == width_ + 1) {
    Wrap();
  }
  printLine_ = line_;
  for (const char c : text) {
    // The wrap is done here, not left to the terminal, whose own wrap state differs by kind.
    if (column_ == width_ + 1) {
      Wrap();
    }
    Cell(c);
  }
  printWrapped_ = line_ != printLine_;
  Send();
}

void PlainTextMode::LineEnd() {
  NewLine();
  Send();
}

void PlainTextMode::MoveToColumn1() {
  column_ = 1;
  if (printWrapped_) {
    line_ = printLine_;
  }
}

void PlainTextMode::WriteStream(std::string_view text) {
  // A stream goes on where the teletype stands: below everything shown.
  if (drawAgain_) {
    DrawAgain();
  }
  if (!OnLastLine()) {
    line_ = lines_.size() - 1;
    column_ = static_cast<int>(lines_[line_].size()) + 1;
  }
  printWrapped_ = false;
  Reach();
  for (const char c : text) {
    if (c == '\r') {
      out_ += c;
      column_ = 1;
      reached_ = 1;
    } else if (c == '\n') {
      // The line below is new to this console: nothing of it is known to be shown.
      glyphs_.Translate(std::string_view(&c, 1), out_);
      lines_.assign(1, std::string(static_cast<std::size_t>(column_ - 1), ' '));
      line_ = 0;
    } else {
      glyphs_.Translate(std::string_view(&c, 1), out_);
      if (column_ <= width_) {
        std::string& shown = lines_[line_];
        shown.resize(static_cast<std::size_t>(column_ - 1), ' ');
        shown += c;
        ++column_;
      }
      reached_ = column_;
    }
  }
  Send();
}

void PlainTextMode::Restore() {
  Send();
  if (hidden_) {
    hidden_ = false;
    (void)session_.Send(cursor_.show);
  }
}

void PlainTextMode::ForgetLine() {
  ForgetShown();
  hidden_ = false;
}

void PlainTextMode::ForgetShown() {
  lines_.assign(1, std::string());
  line_ = 0;
  printLine_ = 0;
  printWrapped_ = false;
  drawAgain_ = false;
  reached_ = 0;  // nowhere known: the next character starts from a carriage return
}

void PlainTextMode::Resize(int width) {
  if (width == width_) {
    return;
  }
  // One line that the new width holds as it is, with the cursor in it: the terminal moved
  // nothing, and the run goes on where it was.
  const bool kept = lines_.size() == 1 && static_cast<int>(lines_[0].size()) < width &&
                    reached_ != 0 && reached_ <= width && column_ <= width;
  width_ = width;
  if (kept) {
    return;
  }
  column_ = std::min(column_, width_ + 1);
  ForgetShown();
  freshLine_ = true;
}

void PlainTextMode::Cell(char cp437) {
  std::string& shown = lines_[line_];
  const auto at = static_cast<std::size_t>(column_ - 1);
  const bool same = at < shown.size() && shown[at] == cp437;
  if (!same) {
    shown.resize(std::max(shown.size(), at), ' ');
    if (at < shown.size()) {
      shown[at] = cp437;
    } else {
      shown += cp437;
    }
  }
  if (!OnLastLine() || drawAgain_) {
    // A line the teletype has left: drawn again once the operation is done.
    drawAgain_ = drawAgain_ || !same;
    ++column_;
    return;
  }
  if (same && reached_ != 0) {
    ++column_;
    return;
  }
  Reach();
  glyphs_.Translate(std::string_view(&cp437, 1), out_);
  ++column_;
  reached_ = column_;
}

void PlainTextMode::Wrap() {
  ++line_;
  column_ = 1;
  if (line_ < lines_.size()) {
    return;
  }
  lines_.emplace_back();
  if (!drawAgain_) {
    out_ += kLineEnd;
    reached_ = 1;
  }
}

void PlainTextMode::Reach() {
  if (freshLine_) {
    freshLine_ = false;
    out_ += kLineEnd;
    reached_ = 1;
  }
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
  const std::string_view shown = lines_[line_];
  const std::string_view again =
      from < shown.size() ? shown.substr(from, before - from) : std::string_view();
  glyphs_.Translate(again, out_);
  out_.append(before - from - again.size(), ' ');
  reached_ = column_;
}

void PlainTextMode::DrawAgain() {
  drawAgain_ = false;
  freshLine_ = false;
  out_ += kLineEnd;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      out_ += kLineEnd;
    }
    glyphs_.Translate(lines_[i], out_);
  }
  reached_ = static_cast<int>(lines_.back().size()) + 1;
}

void PlainTextMode::NewLine() {
  if (drawAgain_) {
    DrawAgain();
  }
  out_ += kLineEnd;
  column_ = 1;
  reached_ = 1;
  freshLine_ = false;
  lines_.assign(1, std::string());
  line_ = 0;
  printLine_ = 0;
  printWrapped_ = false;
}

void PlainTextMode::Send() {
  if (drawAgain_) {
    DrawAgain();
  }
  if (!out_.empty() && !hidden_ && !cursor_.hide.empty()) {
    out_.insert(0, cursor_.hide);
    hidden_ = true;
  }
  // A signal that ends the run mid-line leaves the shell a fresh line, and its cursor.
  const std::string_view shown = hidden_ ? std::string_view(cursor_.show) : std::string_view();
  session_.SetRestoreBytes(
      reached_ == 1 ? shown
                    : std::string_view(restoreMidLine_).substr(0, kLineEnd.size() + shown.size()));
  (void)session_.Send(out_);
  out_.clear();
}

}  // namespace tepimola::services
