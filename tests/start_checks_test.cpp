// What happens before the program's own code: the NO87 echo.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/expected_output.h"
#include "support/injecting_system_calls.h"
#include "support/run_in_process.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using testing::ExpectedStream;
using testing::InjectingSystemCalls;
using testing::RunInProcess;
using testing::ShippedLineLengths;
using testing::TempDir;

TEST(No87, AValueThatIsNotBlankIsEchoedAsItIsBeforeAnythingElse) {
  // The shipped lines hold 195 * 63 + 10 = 12,295 symbols, which make 9,836 bytes, so the expected
  // bar ends at exactly 50 cells.
  const std::string ok = ExpectedStream(ShippedLineLengths(), 9836, " :) Ok!");
  const std::pair<std::optional<std::string>, std::string> table[] = {
      {std::nullopt, ""},
      {"", ""},
      {"   ", ""},
      {" \t ", ""},
      {"8087 aus", "8087 aus\r\n"},
      {"  x  ", "  x  \r\n"},
      {"\x84\xFF", "\x84\xFF\r\n"},  // bytes as they are, not translated
  };
  for (const auto& [value, echo] : table) {
    TempDir dir;
    InjectingSystemCalls system;
    // Answers for NO87 alone; other names read as unset. The returned pointer stays valid because
    // the table outlives the run.
    system.environment = [&value = value](const char* name) -> const char* {
      return std::string(name) == "NO87" && value.has_value() ? value->c_str() : nullptr;
    };
    const auto run = RunInProcess(system);
    EXPECT_EQ(run.status, 0);
    // Compares the whole output, so the echo has to come first, with nothing between it and the
    // bar.
    EXPECT_EQ(run.output, echo + ok) << value.value_or("(not set)");
  }
}

}  // namespace
}  // namespace tepimola
