#pragma once

// The console on the screen itself: characters and attributes straight into video memory, the
// cursor and the scrolling through the video BIOS, the screen's size and the cursor found at
// start from the BIOS data area.

#include <cstdint>
#include <string_view>

#include "services/console/console_out.h"

namespace tepimola::services {

class SystemCalls;

class VideoScreen final : public ConsoleOut {
 public:
  explicit VideoScreen(SystemCalls& system);

  void Print(std::string_view text) override;
  void LineEnd() override;
  void MoveToColumn1() override;
  // Through DOS to standard output, the console: the report goes where DOS's console puts it,
  // and the position follows the cursor DOS leaves.
  void WriteStream(std::string_view text) override;
  // The cursor's shape found at start (the standard underline for a hidden or unusable one) and
  // the cursor at the current position.
  void Restore() override;

 private:
  void ReadScreen();
  void StartOutput();
  void Character(unsigned char code);
  void Cell(unsigned char code);
  void NextRow();
  void AdvanceRow();
  void ScrollWindow(int lines);
  void PlaceCursor(int row, int column);
  void PlaceCursorHere();

  SystemCalls& system_;
  std::uint16_t segment_ = 0;  // video memory of the displayed page
  std::uint16_t pageStart_ = 0;
  std::uint8_t page_ = 0;
  bool textMode_ = true;
  bool monochrome_ = false;
  int width_ = 80;
  int height_ = 25;
  int row_ = 1;
  int column_ = 1;  // W + 1 while a wrap is pending
  std::uint16_t startShape_ = 0;
  bool started_ = false;
  bool scrollAtFirstOutput_ = false;
  bool restored_ = false;
};

}  // namespace tepimola::services
