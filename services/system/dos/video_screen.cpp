#include "services/system/dos/video_screen.h"

#include "services/console/control_codes.h"
#include "services/console/fit_rule.h"
#include "services/system/dos/real_mode.h"
#include "services/system/standard_output.h"

namespace tepimola::services {

namespace {

using dos::PeekByte;
using dos::PeekWord;
using dos::Registers;

// The BIOS data area's fields the console reads.
constexpr std::uint16_t kBiosData = 0x0040;
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageStart = 0x4E;
constexpr std::uint16_t kCursorPositions = 0x50;  // column, row for each of 8 pages
constexpr std::uint16_t kCursorShape = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kRowsLessOne = 0x84;  // EGA and later; 0 on older adapters

constexpr std::uint8_t kMonochromeMode = 7;
constexpr std::uint8_t kStandardTextMode = 3;
constexpr std::uint16_t kColourMemory = 0xB800;
constexpr std::uint16_t kMonochromeMemory = 0xB000;
constexpr std::uint16_t kLightGreyOnBlack = 0x07;
constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint16_t kColourUnderline = 0x0607;
constexpr std::uint16_t kMonochromeUnderline = 0x0B0C;
constexpr unsigned char kBlank = ' ';

bool IsTextMode(std::uint8_t mode) { return mode <= kStandardTextMode || mode == kMonochromeMode; }

}  // namespace

VideoScreen::VideoScreen(SystemCalls& system) : system_(system) {
  ReadScreen();
  startShape_ = PeekWord(kBiosData, kCursorShape);
  if (!textMode_) {
    return;
  }
  const std::uint16_t position =
      PeekWord(kBiosData, static_cast<std::uint16_t>(kCursorPositions + 2 * page_));
  row_ = (position >> 8) + 1;
  column_ = (position & 0xFF) + 1;
  row_ = row_ > height_ ? height_ : row_;
  column_ = column_ > width_ ? width_ : column_;
  if (row_ == height_) {
    row_ = height_ - 1;
    scrollAtFirstOutput_ = true;
  }
}

void VideoScreen::ReadScreen() {
  const std::uint8_t mode = PeekByte(kBiosData, kVideoMode);
  textMode_ = IsTextMode(mode);
  monochrome_ = mode == kMonochromeMode;
  segment_ = monochrome_ ? kMonochromeMemory : kColourMemory;
  pageStart_ = PeekWord(kBiosData, kPageStart);
  page_ = PeekByte(kBiosData, kActivePage);
  width_ = PeekWord(kBiosData, kColumns);
  const std::uint8_t rows = PeekByte(kBiosData, kRowsLessOne);
  height_ = rows == 0 ? 25 : rows + 1;
  if (width_ < 1) {
    width_ = 80;
  }
  if (height_ < 2) {
    height_ = 25;
  }
}

void VideoScreen::StartOutput() {
  if (started_) {
    return;
  }
  started_ = true;
  if (!textMode_) {
    // The standard text mode, which clears the screen.
    Registers r;
    r.ax = kStandardTextMode;
    dos::VideoBios(r);
    ReadScreen();
    row_ = 1;
    column_ = 1;
    scrollAtFirstOutput_ = false;
  }
  Registers r;
  r.ax = 0x0100;
  r.cx = kHiddenCursor;
  dos::VideoBios(r);
  if (scrollAtFirstOutput_) {
    scrollAtFirstOutput_ = false;
    ScrollWindow(1);
  }
}

void VideoScreen::Print(std::string_view text) {
  if (text.empty()) {
    return;
  }
  StartOutput();
  if (NeedsLineEndFirst(text.size(), column_, width_)) {
    NextRow();
  }
  for (const char c : text) {
    Character(static_cast<unsigned char>(c));
  }
  PlaceCursorHere();
}

void VideoScreen::LineEnd() {
  StartOutput();
  NextRow();
  PlaceCursorHere();
}

void VideoScreen::MoveToColumn1() {
  column_ = 1;
  PlaceCursorHere();
}

void VideoScreen::WriteStream(std::string_view text) {
  StartOutput();
  WriteConsoleBytes(system_, kStandardOutput, text);
  const std::uint16_t position =
      PeekWord(kBiosData, static_cast<std::uint16_t>(kCursorPositions + 2 * page_));
  row_ = (position >> 8) + 1;
  column_ = (position & 0xFF) + 1;
  if (row_ >= height_) {
    row_ = height_ - 1;
  }
}

void VideoScreen::Restore() {
  if (restored_) {
    return;
  }
  restored_ = true;
  std::uint16_t shape = startShape_;
  const bool hidden = (shape & kHiddenCursor) != 0;
  const bool unusable = (shape >> 8 & 0x1F) > (shape & 0x1F) || (shape & 0x1F) > 15;
  if (hidden || unusable) {
    shape = monochrome_ ? kMonochromeUnderline : kColourUnderline;
  }
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  dos::VideoBios(r);
  // Nothing was shown: the cursor goes back to where it was found.
  PlaceCursor(scrollAtFirstOutput_ ? height_ : row_, column_);
}

void VideoScreen::Character(unsigned char code) {
  switch (EffectOf(code, row_, column_, width_, height_)) {
    case CodeEffect::kCell:
      Cell(code);
      break;
    case CodeEffect::kBell: {
      Registers r;
      r.ax = 0x0E07;
      dos::VideoBios(r);
      break;
    }
    case CodeEffect::kTab:
      do {
        Cell(kBlank);
      } while (!AtTabStop(column_));
      break;
    case CodeEffect::kNextRow:
      NextRow();
      break;
    case CodeEffect::kClearWindow:
      ScrollWindow(0);
      row_ = 1;
      column_ = 1;
      break;
    case CodeEffect::kMoved:
      break;
  }
}

void VideoScreen::Cell(unsigned char code) {
  if (column_ == width_ + 1) {
    NextRow();
  }
  const int cell = (row_ - 1) * width_ + (column_ - 1);
  dos::PokeWord(segment_, static_cast<std::uint16_t>(pageStart_ + 2 * cell),
                static_cast<std::uint16_t>(kLightGreyOnBlack << 8 | code));
  ++column_;
}

void VideoScreen::NextRow() {
  column_ = 1;
  AdvanceRow();
}

void VideoScreen::AdvanceRow() {
  if (row_ < height_ - 1) {
    ++row_;
  } else {
    ScrollWindow(1);
  }
}

// Rows 1 to H - 1 up by `lines` (0: all of them blanked), blanks in light grey on black
// opened at the bottom; row H stays.
void VideoScreen::ScrollWindow(int lines) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x0600 | lines);
  r.bx = kLightGreyOnBlack << 8;
  r.cx = 0;
  r.dx = static_cast<std::uint16_t>((height_ - 2) << 8 | (width_ - 1));
  dos::VideoBios(r);
}

void VideoScreen::PlaceCursor(int row, int column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<std::uint16_t>(page_ << 8);
  r.dx = static_cast<std::uint16_t>((row - 1) << 8 | ((column > width_ ? width_ : column) - 1));
  dos::VideoBios(r);
}

void VideoScreen::PlaceCursorHere() { PlaceCursor(row_, column_); }

}  // namespace tepimola::services
