#include "services/system/posix/terminal/screen_mode.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tepimola::services {

namespace {

// A size believed, in each direction, as at the start.
constexpr int kLargestSide = 9999;

}  // namespace

ScreenMode::ScreenMode(TerminalSession& session, TerminalDescription description, GlyphTable glyphs,
                       int width, int height, CursorPosition start)
    : session_(session),
      description_(std::move(description)),
      width_(width),
      height_(height),
      windowHeight_(height),
      terminal_(session_, description_, std::move(glyphs), height),
      model_(terminal_, width, height, start.row, start.column) {
  TakeOver(start);
}

void ScreenMode::TakeOver(CursorPosition start) {
  // The scroll region keeps row H out of every scroll; setting it homes the cursor, which goes
  // back to where it was: the row the model knows it on, should the window change first.
  terminal_.Append(description_.Send(description_.hideCursor));
  terminal_.Append(description_.Send(description_.scrollRegion, 0, height_ - 2));
  terminal_.MoveCursor(start.row, start.column);
  terminal_.Append(description_.Send(description_.defaultRendition));
  preparedRow_ = 0;
  PrepareRestore();
  terminal_.Flush();
}

void ScreenMode::Print(std::string_view text) {
  model_.Print(text);
  PrepareRestore();
}

void ScreenMode::LineEnd() {
  model_.LineEnd();
  PrepareRestore();
}

// The restore bytes keep the previous position: column 1 is not shown until the next print,
// which nearly always comes back to where the cursor was (a redraw of the same bar).
void ScreenMode::MoveToColumn1() { model_.MoveToColumn1(); }

void ScreenMode::WriteStream(std::string_view text) {
  model_.Stream(text);
  PrepareRestore();
}

void ScreenMode::Restore() {
  if (restored_) {
    return;
  }
  restored_ = true;
  // The wrap scrolls within the window, so it is done before the scroll region goes.
  model_.FinishPendingWrap();
  terminal_.Append(WholeWindowRegion());
  model_.SettleCursor();
  terminal_.Append(description_.Send(description_.showCursor));
  terminal_.Append(description_.Send(description_.defaultRendition));
  terminal_.Flush();
}

bool ScreenMode::Resize(int width, int height) {
  windowHeight_ = height;
  if (width < width_ || height < height_ || width > kLargestSide || height > kLargestSide) {
    return false;
  }
  const std::optional<CursorPosition> at = session_.AskCursorPosition(
      description_.positionRequest + std::string(kDeviceAttributesRequest));
  if (!at || at->row >= height || at->column > width) {
    return false;
  }
  model_.Resize(width, height, at->row - model_.TerminalRow());
  width_ = width;
  height_ = height;
  terminal_.SetHeight(height);
  // A terminal may reset its scroll region at a change of size (and its cursor's visibility).
  terminal_.Append(description_.Send(description_.hideCursor));
  terminal_.Append(description_.Send(description_.scrollRegion, 0, height_ - 2));
  terminal_.MoveCursor(at->row, at->column);
  preparedRow_ = 0;
  PrepareRestore();
  terminal_.Flush();
  return true;
}

void ScreenMode::GiveWay() {
  restored_ = true;
  terminal_.Append(WholeWindowRegion());
  terminal_.MoveCursor(windowHeight_, 1);
  terminal_.Append("\n");
  terminal_.Append(description_.Send(description_.defaultRendition));
  terminal_.Flush();
}

void ScreenMode::PrepareRestore() {
  // Below the whole bar, even while a redraw of a wrapped one stands on its first row.
  const int row = model_.FollowingRow();
  const int column = std::min(model_.FollowingColumn(), width_);
  if (row == preparedRow_ && column == preparedColumn_) {
    return;
  }
  preparedRow_ = row;
  preparedColumn_ = column;
  const std::string bytes = RestoreBytes(row, column);
  if (bytes.size() <= TerminalSession::kMaxRestoreBytes) {
    session_.SetRestoreBytes(bytes);
  }
}

std::string ScreenMode::RestoreBytes(int row, int column) const {
  std::string bytes = WholeWindowRegion();
  bytes += description_.Send(description_.cursorAddress, row - 1, column - 1);
  // Whatever the shell says next starts on a fresh line below what was drawn.
  if (column > 1) {
    bytes += "\r\n";
  }
  bytes += description_.Send(description_.showCursor);
  bytes += description_.Send(description_.defaultRendition);
  return bytes;
}

std::string ScreenMode::WholeWindowRegion() const {
  return description_.scrollRegionReset.empty()
             ? description_.Send(description_.scrollRegion, 0, windowHeight_ - 1)
             : description_.scrollRegionReset;
}

}  // namespace tepimola::services
