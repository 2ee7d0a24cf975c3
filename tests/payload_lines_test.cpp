/*
 * Collects the lines ForEachLine hands out as owned strings and compares them with the expected
 * splits of short texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/payload.h"

namespace tepimola::payload {
namespace {

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(ForEachLine, OnlyTheLineFeedEndsALine) {
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines(""), L{});
  EXPECT_EQ(Lines("\n"), L{""});
  EXPECT_EQ(Lines("ab\n\ncd\n"), (L{"ab", "", "cd"}));
  EXPECT_EQ(Lines("ab\ncd"), (L{"ab", "cd"}));
  // The length 6 is given because the text holds a zero byte, where a plain literal would end.
  EXPECT_EQ(Lines(std::string_view("a\r\n\0\xFF\n", 6)), (L{"a\r", std::string("\0\xFF", 2)}));
}

}  // namespace
}  // namespace tepimola::payload
