#pragma once

// A console that remembers what it was asked to do, one entry per call.

#include <string>
#include <string_view>
#include <vector>

#include "services/console/console_out.h"

namespace tepimola::testing {

class RecordingConsole final : public services::ConsoleOut {
 public:
  void Print(std::string_view text) override { calls.push_back("print:" + std::string(text)); }
  // Recorded as the print it stands for, and counted.
  void PrintAgain(std::string_view text) override {
    ++printsAgain;
    Print(text);
  }
  void LineEnd() override { calls.emplace_back("line end"); }
  void MoveToColumn1() override { calls.emplace_back("column 1"); }
  void WriteStream(std::string_view text) override {
    calls.push_back("stream:" + std::string(text));
  }
  void Restore() override { calls.emplace_back("restore"); }

  std::vector<std::string> calls;
  int printsAgain = 0;
};

}  // namespace tepimola::testing
