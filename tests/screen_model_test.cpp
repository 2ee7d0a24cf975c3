#include "services/console/screen_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/fake_terminal.h"

namespace tepimola::services {
namespace {

using testing::FakeTerminal;

std::string Cells(char c, std::size_t n) { return std::string(n, c); }

struct ModelCase {
  const char* what;
  int width;
  int height;
  int startRow;
  int startColumn;
  std::vector<std::string> before;  // rows already on the screen, '.' for unknown
  std::function<void(ScreenModel&)> use;
  std::vector<std::string> after;
  int row;
  int column;
};

void PrintTo(const ModelCase& row, std::ostream* out) { *out << row.what; }

class ModelRules : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelRules, ShowTheseCellsAndKeepThisPosition) {
  const ModelCase& c = GetParam();
  FakeTerminal terminal(c.width, c.height);
  for (std::size_t i = 0; i < c.before.size(); ++i) {
    terminal.SetRow(static_cast<int>(i) + 1, c.before[i]);
  }
  ScreenModel model(terminal, c.width, c.height, c.startRow, c.startColumn);
  c.use(model);
  EXPECT_EQ(terminal.Rows(), c.after);
  EXPECT_EQ(model.Row(), c.row);
  EXPECT_EQ(model.Column(), c.column);
  EXPECT_EQ(terminal.lostCursorWrites, 0) << "a cell was written with the cursor unknown";
  model.FinishPendingWrap();
  model.SettleCursor();
  EXPECT_EQ(terminal.CursorRow(), model.Row());
  EXPECT_EQ(terminal.CursorColumn(), model.Column());
}

INSTANTIATE_TEST_SUITE_P(
    Screen, ModelRules,
    ::testing::Values(ModelCase{"fifty from column 31 fit exactly and leave a pending wrap",
                                80,
                                3,
                                1,
                                31,
                                {},
                                [](ScreenModel& m) { m.Print(Cells('b', 50)); },
                                {Cells('.', 30) + Cells('b', 50), Cells('.', 80), Cells('.', 80)},
                                1,
                                81},
                      ModelCase{"fifty from column 32 start on the next row",
                                80,
                                3,
                                1,
                                32,
                                {},
                                [](ScreenModel& m) { m.Print(Cells('b', 50)); },
                                {Cells('.', 80), Cells('b', 50) + Cells('.', 30), Cells('.', 80)},
                                2,
                                51},
                      ModelCase{
                          "a pending wrap and a line end advance one row",
                          80,
                          4,
                          1,
                          1,
                          {},
                          [](ScreenModel& m) {
                            m.Print(Cells('a', 80));
                            m.LineEnd();
                            m.Print("b");
                          },
                          {Cells('a', 80), "b" + Cells('.', 79), Cells('.', 80), Cells('.', 80)},
                          2,
                          2},
                      ModelCase{"forty columns put ten of fifty on the next row, column 1 goes "
                                "back to the first",
                                40,
                                4,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) {
                                  m.Print(Cells('x', 50));
                                  m.MoveToColumn1();
                                  m.Print("yyyyy");
                                },
                                {"yyyyy" + Cells('x', 35), Cells('x', 10) + Cells('.', 30),
                                 Cells('.', 40), Cells('.', 40)},
                                1,
                                6},
                      ModelCase{"a wrapped print that scrolled the window goes back to where its "
                                "row went",
                                10,
                                4,
                                3,
                                1,
                                {"one.......", "two.......", "three.....", "STATUSLINE"},
                                [](ScreenModel& m) {
                                  m.Print(Cells('x', 15));
                                  m.MoveToColumn1();
                                  m.Print(Cells('y', 12));
                                },
                                {"two.......", Cells('y', 10), "yyxxx     ", "STATUSLINE"},
                                3,
                                3},
                      ModelCase{
                          "after a line end column 1 is on the current row again",
                          10,
                          5,
                          1,
                          1,
                          {},
                          [](ScreenModel& m) {
                            m.Print(Cells('x', 15));
                            m.LineEnd();
                            m.Print("ab");
                            m.MoveToColumn1();
                            m.Print("c");
                          },
                          {Cells('x', 10), "xxxxx.....", "cb........", "..........", ".........."},
                          3,
                          2},
                      ModelCase{"a line end on the window's bottom row scrolls it and leaves row H",
                                10,
                                4,
                                3,
                                1,
                                {"one.......", "two.......", "three.....", "STATUSLINE"},
                                [](ScreenModel& m) {
                                  m.Print("abc");
                                  m.LineEnd();
                                  m.Print("d");
                                },
                                {"two.......", "abcee.....", "d         ", "STATUSLINE"},
                                3,
                                2},
                      ModelCase{"a start on row H moves up a row and scrolls at the first output",
                                10,
                                4,
                                4,
                                3,
                                {"one.......", "two.......", "PROMPT....", "$ run....."},
                                [](ScreenModel& m) { m.Print("ab"); },
                                {"two.......", "PROMPT....", "  ab      ", "$ run....."},
                                3,
                                5},
                      ModelCase{"a start column past the screen is its last column",
                                10,
                                3,
                                1,
                                15,
                                {},
                                [](ScreenModel& m) { m.Print("a"); },
                                {".........a", "..........", ".........."},
                                1,
                                11},
                      ModelCase{"256 characters always count as longer",
                                300,
                                3,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) {
                                  m.Print("x");
                                  m.Print(Cells('a', 256));
                                },
                                {"x" + Cells('.', 299), Cells('a', 256) + Cells('.', 44),
                                 Cells('.', 300)},
                                2,
                                257},
                      ModelCase{"255 characters fit behind one",
                                300,
                                3,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) {
                                  m.Print("x");
                                  m.Print(Cells('a', 255));
                                },
                                {"x" + Cells('a', 255) + Cells('.', 44), Cells('.', 300),
                                 Cells('.', 300)},
                                1,
                                257},
                      ModelCase{
                          "a text longer than a row from column 1 wraps character by character",
                          10,
                          3,
                          1,
                          1,
                          {},
                          [](ScreenModel& m) { m.Print(Cells('a', 13)); },
                          {Cells('a', 10), "aaa.......", ".........."},
                          2,
                          4},
                      ModelCase{"an empty print on a pending wrap does nothing",
                                10,
                                3,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) {
                                  m.Print(Cells('a', 10));
                                  m.Print("");
                                },
                                {Cells('a', 10), "..........", ".........."},
                                1,
                                11},
                      ModelCase{"move to column 1 keeps the row",
                                10,
                                3,
                                2,
                                4,
                                {},
                                [](ScreenModel& m) {
                                  m.Print("abcdef");
                                  m.MoveToColumn1();
                                  m.Print("XY");
                                },
                                {"..........", "XY.abcdef.", ".........."},
                                2,
                                3},
                      ModelCase{"a stream after a full row continues on the next",
                                10,
                                4,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) {
                                  m.Print(Cells('a', 10));
                                  m.Stream("\r\nERR\r\n");
                                },
                                {Cells('a', 10), "ERR.......", "..........", ".........."},
                                3,
                                1},
                      ModelCase{"a tab prints spaces to the next column 8k+1",
                                20,
                                3,
                                1,
                                1,
                                {},
                                [](ScreenModel& m) { m.Print("ab\tc"); },
                                {"ab      c...........", Cells('.', 20), Cells('.', 20)},
                                1,
                                10},
                      ModelCase{"the bar from column 10 leaves empty cells behind the verdict",
                                80,
                                3,
                                1,
                                10,
                                {},
                                [](ScreenModel& m) {
                                  m.Print(Cells('\xB1', 50));
                                  for (const std::size_t n : {0U, 20U, 50U}) {
                                    m.MoveToColumn1();
                                    m.Print(Cells('\xDB', n));
                                  }
                                  m.Print(" :) Ok!");
                                  m.LineEnd();
                                },
                                {Cells('\xDB', 50) + " :) Ok!" + Cells('\xB1', 2) + Cells('.', 21),
                                 Cells('.', 80), Cells('.', 80)},
                                2,
                                1}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(ScreenModel, RedrawOfTheSameCellsSendsNothing) {
  FakeTerminal terminal(80, 25);
  ScreenModel model(terminal, 80, 25, 5, 1);
  model.Print(Cells('\xB1', 50));
  model.MoveToColumn1();
  model.Print(Cells('\xDB', 10));
  const std::vector<std::string> sent = terminal.log;
  for (int i = 0; i < 3; ++i) {
    model.MoveToColumn1();
    model.Print(Cells('\xDB', 10));
  }
  EXPECT_EQ(terminal.log, sent);
  // Only the new cell is painted, then the verdict goes where the model's cursor stands.
  model.MoveToColumn1();
  model.Print(Cells('\xDB', 11));
  model.Print(" :)");
  const std::vector<std::string> more(terminal.log.begin() + static_cast<long>(sent.size()),
                                      terminal.log.end());
  EXPECT_EQ(more, (std::vector<std::string>{"show \xDB", "flush", "show  ", "show :", "show )",
                                            "flush"}));
}

// A bar wider than the screen, redrawn as the run does: the rows it takes and the cells sent stay
// those of one bar, however many redraws there are, and the verdict follows its last cell.
class NarrowBar : public ::testing::TestWithParam<int> {};

TEST_P(NarrowBar, StaysOnItsRowsAndSendsEachCellOnce) {
  const int width = GetParam();
  FakeTerminal terminal(width, 25);
  ScreenModel model(terminal, width, 25, 5, 1);
  model.Print(Cells('\xB1', 50));
  for (int redraw = 0; redraw < 2000; ++redraw) {
    model.MoveToColumn1();
    model.Print(Cells('\xDB', static_cast<std::size_t>(redraw * 50 / 1999)));
  }
  model.Print(" :) Ok!");
  model.LineEnd();
  long shown = 0;
  for (const std::string& entry : terminal.log) {
    shown += entry.rfind("show ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(shown, 50 + 50 + 7) << "cells sent";
  const int rows = (50 + width - 1) / width;
  std::string bar;
  for (int row = 5; row < 5 + rows; ++row) {
    bar += terminal.Rows()[static_cast<std::size_t>(row - 1)];
  }
  const std::string full = Cells('\xDB', 50);
  EXPECT_EQ(bar.substr(0, 50), full);
  EXPECT_EQ(model.Row(), 50 % width == 0 || 50 % width + 7 > width ? 5 + rows + 1 : 5 + rows);
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowBar, ::testing::Values(10, 25, 40, 48, 49, 50));

// A report that ends a run in the middle of a wrapped bar: the redraw stands on the bar's first
// row, yet the report starts on the row after its last, scrolling when that is the bottom one,
// and the bar's cells beyond the redraw stay as they were. Where the run is left at its end is
// below the bar too.
struct ReportCase {
  int width;
  int startRow;  // the bar's first row on a screen of 10 rows
};

void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << c.width << " columns from row " << c.startRow;
}

class ReportAfterNarrowBar : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportAfterNarrowBar, StartsOnTheRowAfterTheBarsLast) {
  const int width = GetParam().width;
  constexpr int kHeight = 10;
  const int rows = (50 + width - 1) / width;
  for (const bool settleOnly : {false, true}) {
    FakeTerminal terminal(width, kHeight);
    ScreenModel model(terminal, width, kHeight, GetParam().startRow, 1);
    model.Print(Cells('\xB1', 50));
    for (const std::size_t cells : {3U, 5U}) {
      model.MoveToColumn1();
      model.Print(Cells('\xDB', cells));
    }
    int firstRow = GetParam().startRow;
    if (settleOnly) {
      model.FinishPendingWrap();
      model.SettleCursor();
      EXPECT_EQ(terminal.CursorRow(), model.Row());
      // A fresh line after the cursor's place would be below the bar.
      const int below = model.Column() == 1 ? model.Row() : model.Row() + 1;
      EXPECT_EQ(below, std::min(firstRow + rows, kHeight));
      continue;
    }
    model.Stream("\r\nREPORT\r\n");
    const int lastBarRow = firstRow + rows - 1;
    // The report's row and the line end behind it, within the rows above the last.
    const int scrolled = std::max(0, lastBarRow + 2 - (kHeight - 1));
    firstRow -= scrolled;
    const std::vector<std::string>& shown = terminal.Rows();
    std::string bar;
    for (int row = firstRow; row < firstRow + rows; ++row) {
      bar += shown[static_cast<std::size_t>(row - 1)];
    }
    EXPECT_EQ(bar.substr(0, 50), Cells('\xDB', 5) + Cells('\xB1', 45));
    EXPECT_EQ(shown[static_cast<std::size_t>(firstRow + rows - 1)].substr(0, 6), "REPORT");
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ReportAfterNarrowBar,
                         ::testing::Values(ReportCase{10, 2}, ReportCase{25, 5}, ReportCase{40, 5},
                                           ReportCase{40, 8}, ReportCase{48, 8}, ReportCase{49, 3},
                                           ReportCase{50, 8}, ReportCase{80, 9}));

TEST(ScreenModel, TheCursorIsPlacedBeforeWhatFollowsASilentRedraw) {
  FakeTerminal terminal(80, 25);
  ScreenModel model(terminal, 80, 25, 1, 1);
  model.Print(Cells('\xB1', 50));
  model.MoveToColumn1();
  model.Print("");
  terminal.log.clear();
  model.Print(" ");
  EXPECT_EQ(terminal.log, (std::vector<std::string>{"move 1,1", "show  ", "flush"}));
  terminal.log.clear();
  model.Stream("\r\nX");
  EXPECT_EQ(terminal.log, (std::vector<std::string>{"move 2,1", "show X", "flush"}));
}

TEST(ScreenModel, APendingWrapOnTheWindowsBottomRowScrollsBeforeTheEnd) {
  FakeTerminal terminal(10, 3);
  ScreenModel model(terminal, 10, 3, 2, 1);
  model.Print(Cells('a', 10));
  model.FinishPendingWrap();
  model.SettleCursor();
  EXPECT_EQ(terminal.Rows(),
            (std::vector<std::string>{Cells('a', 10), Cells(' ', 10), Cells('.', 10)}));
  EXPECT_EQ(terminal.CursorRow(), 2);
  EXPECT_EQ(terminal.CursorColumn(), 1);
}

TEST(ScreenModel, ALineEndOnlyMovesTheModel) {
  FakeTerminal terminal(80, 25);
  ScreenModel model(terminal, 80, 25, 1, 1);
  model.Print("a");
  terminal.log.clear();
  model.LineEnd();
  EXPECT_TRUE(terminal.log.empty());
  EXPECT_EQ(model.Row(), 2);
}

// A wrapped bar, its redraw on its first row, when the window grows to 100 x 8 and the terminal
// shows everything two rows lower: the cells it knows are not sent again, the bar grows along
// its row at the new width, and what follows starts below the bar's last row.
TEST(ScreenModel, AfterAResizeGoesOnAtTheNewSizeWithWhatItKnowsMoved) {
  FakeTerminal terminal(100, 8);
  ScreenModel model(terminal, 40, 5, 1, 1);
  model.Print(Cells('b', 50));
  model.MoveToColumn1();
  model.Print(Cells('f', 3));
  model.MoveToColumn1();
  ASSERT_EQ(model.TerminalRow(), 1);
  terminal.SetRow(3, terminal.Rows()[0]);
  terminal.SetRow(4, terminal.Rows()[1]);
  terminal.SetRow(1, Cells('.', 100));
  terminal.SetRow(2, Cells('.', 100));
  model.Resize(100, 8, 2);
  terminal.log.clear();
  model.Print(Cells('f', 3));
  EXPECT_TRUE(terminal.log.empty()) << "known cells sent again";
  model.MoveToColumn1();
  model.Print(Cells('f', 45));
  model.Stream("\r\nX");
  EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{
                                 Cells('.', 100), Cells('.', 100), Cells('f', 45) + Cells('.', 55),
                                 Cells('b', 10) + Cells('.', 90), "X" + Cells('.', 99),
                                 Cells('.', 100), Cells('.', 100), Cells('.', 100)}));
  EXPECT_EQ(terminal.lostCursorWrites, 0);
}

}  // namespace
}  // namespace tepimola::services
