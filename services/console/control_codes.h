#pragma once

// What each character printed does on a text screen: the cursor moves it makes and what the
// screen must show for the others, the same on every screen the console draws (the model a
// terminal is driven from, the video memory of DOS). The window is rows 1 to height - 1 (the
// last row is the status's), columns 1 to width.

namespace tepimola::services {

enum class CodeEffect {
  kCell,         // a cell showing the character at the cursor
  kBell,         // the bell; the cursor stays
  kTab,          // blank cells up to the next tab stop (AtTabStop)
  kNextRow,      // column 1 of the next row, the window scrolled at its bottom
  kClearWindow,  // every cell of the window blank, then the cursor home
  kMoved,        // the cursor moved (already done here); nothing is shown
};

// The effect of `code` with the cursor at (row, column); the moves that show nothing are made
// here, held to the window.
constexpr CodeEffect EffectOf(unsigned char code, int& row, int& column, int width, int height) {
  switch (code) {
    case 0x07:
      return CodeEffect::kBell;
    case 0x09:
      return CodeEffect::kTab;
    case 0x0A:
    case 0x0D:
      return CodeEffect::kNextRow;
    case 0x0B:
      row = 1;
      column = 1;
      return CodeEffect::kMoved;
    case 0x0C:
      return CodeEffect::kClearWindow;
    case 0x1C:
      column = column < width ? column + 1 : width;
      return CodeEffect::kMoved;
    case 0x1D:
      column = column > 1 ? column - 1 : 1;
      return CodeEffect::kMoved;
    case 0x1E:
      row = row > 1 ? row - 1 : 1;
      return CodeEffect::kMoved;
    case 0x1F:
      row = row < height - 1 ? row + 1 : height - 1;
      return CodeEffect::kMoved;
    default:
      return CodeEffect::kCell;
  }
}

// Whether a tab's blanks have reached a stop, the cursor now at `column`: every eighth column.
constexpr bool AtTabStop(int column) { return (column - 1) % 8 == 0; }

}  // namespace tepimola::services
