#include "services/system/windows/console_painter.h"

#include <algorithm>

namespace tepimola::services {

namespace {

constexpr WORD kLightGreyOnBlack = 0x07;
constexpr UINT kCodePage437 = 437;

}  // namespace

ConsolePainter::ConsolePainter(SystemCalls& system, HANDLE console, SHORT left, SHORT top,
                               int width, int height)
    : system_(system), console_(console), left_(left), top_(top), width_(width), height_(height) {}

COORD ConsolePainter::Cell(int row, int column) const {
  return COORD{static_cast<SHORT>(left_ + std::min(column, width_) - 1),
               static_cast<SHORT>(top_ + row - 1)};
}

void ConsolePainter::MoveCursor(int row, int column) {
  row_ = row;
  column_ = column;
  cursorOwed_ = true;
}

std::wstring ConsolePainter::Glyphs(std::string_view cp437) {
  if (cp437.empty()) {
    return {};
  }
  // The conversion, not the console's code page: the user's code page stays as it was.
  const int length = static_cast<int>(cp437.size());
  std::wstring wide(cp437.size(), L'?');
  (void)MultiByteToWideChar(kCodePage437, MB_USEGLYPHCHARS, cp437.data(), length, wide.data(),
                            length);
  return wide;
}

void ConsolePainter::ShowGlyphs(std::string_view cp437) {
  const std::wstring text = Glyphs(cp437);
  const auto length = static_cast<DWORD>(text.size());
  DWORD written = 0;
  (void)system_.WriteConsoleOutputCharacterW(console_, text.c_str(), length, Cell(row_, column_),
                                             &written);
  (void)system_.FillConsoleOutputAttribute(console_, kLightGreyOnBlack, length, Cell(row_, column_),
                                           &written);
  column_ += static_cast<int>(text.size());
  cursorOwed_ = true;
}

void ConsolePainter::ScrollWindow() {
  // Rows 2 to H - 1 up to row 1; row H - 1 opens blank and row H stays out of it.
  const auto right = static_cast<SHORT>(left_ + width_ - 1);
  const SMALL_RECT window{left_, top_, right, static_cast<SHORT>(top_ + height_ - 2)};
  const SMALL_RECT moved{left_, static_cast<SHORT>(top_ + 1), right, window.Bottom};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = kLightGreyOnBlack;
  (void)system_.ScrollConsoleScreenBufferW(console_, &moved, &window, COORD{left_, top_}, &blank);
  cursorOwed_ = true;
}

void ConsolePainter::Bell() { (void)system_.Beep(750, 300); }

void ConsolePainter::Flush() {
  // Every call is a round trip to the console: a redraw that changed nothing makes none.
  if (cursorOwed_) {
    cursorOwed_ = false;
    (void)system_.SetConsoleCursorPosition(console_, Cell(row_, column_));
  }
}

}  // namespace tepimola::services
