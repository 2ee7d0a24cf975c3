// A packed program's start, in this process: the payload it looks for behind its own file, and
// what it reports when the file is no packed program or the system refuses to show it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "services/failure/code_sites.h"
#include "services/failure/error_messages.h"
#include "services/file/carried_payload.h"
#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/injecting_system_calls.h"
#include "support/run_in_process.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

using services::CodeSite;
using testing::InjectingSystemCalls;
using testing::SystemCall;
using testing::TempDir;
namespace sites = services::sites;

struct StartCase {
  const char* what;
  const char* failedCall;  // the first such call from the open of its own file on; nullptr: none
  int error;
  int status;
  CodeSite site;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class CarriedPayloadStart : public ::testing::TestWithParam<StartCase> {};

// The test program is an executable without a frame behind it, as a bare stub or one cut
// before its frame is.
TEST_P(CarriedPayloadStart, ReportsBeforeAnythingIsCreated) {
  const StartCase& c = GetParam();
  TempDir dir;
  InjectingSystemCalls system;
  bool reached = false;
  bool failed = false;
  system.fault = [&](SystemCall& call) -> std::optional<int> {
    reached = reached || (call.name == "open" && call.path == "/proc/self/exe");
    if (!reached || failed || c.failedCall == nullptr || call.name != c.failedCall) {
      return std::nullopt;
    }
    failed = true;
    return c.error;
  };
  const auto run = testing::RunLoadedInProcess(system, services::CarriedPayload);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output, testing::Report(std::string(services::ErrorMessage(c.status)),
                                        c.site.segment, c.site.offset));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  for (const SystemCall& call : system.calls) {
    EXPECT_FALSE(call.name == "open" && call.path != "/proc/self/exe") << call.path;
  }
  // The check comes first: before it only the standard streams are looked at and the two
  // signals ignored; after it the report alone, and the process ended there.
  bool checking = false;
  for (const SystemCall& call : system.calls) {
    checking = checking || call.name == "open";
    if (!checking) {
      EXPECT_TRUE(call.name == "fstat" || call.name == "sigaction") << call.name;
    }
  }
  // (What the test's process records after the exit is its own way back, not the run's.)
  const auto exit = std::find_if(system.calls.begin(), system.calls.end(),
                                 [](const SystemCall& call) { return call.name == "exit"; });
  ASSERT_NE(exit, system.calls.end());
  ASSERT_NE(exit, system.calls.begin());
  EXPECT_EQ(exit->size, static_cast<std::size_t>(c.status));
  EXPECT_EQ(std::prev(exit)->name, "write");
  EXPECT_EQ(std::prev(exit)->fd, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Start, CarriedPayloadStart,
    ::testing::Values(StartCase{"no frame behind the program", nullptr, 0, 5, sites::kCarriedFrame},
                      StartCase{"no /proc", "open", ENOENT, 76, sites::kCarriedOpen},
                      StartCase{"its own file unreadable", "open", EACCES, 75, sites::kCarriedOpen},
                      StartCase{"no status of its own file", "fstat", EIO, 57,
                                sites::kCarriedStatus},
                      StartCase{"no memory to map it", "mmap", ENOMEM, 7, sites::kCarriedMap}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
