// Runs in which memory runs out: at the start, when the run's data cannot be had, and at any
// later allocation. This program replaces the global allocation functions so that a chosen one
// fails; nothing else in it allocates while a run is armed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "services/system/posix/system_calls.h"
#include "support/expected_output.h"
#include "support/run_in_process.h"
#include "support/temp_dir.h"

namespace {

bool armed = false;
long allocations = 0;
long failAt = 0;  // the allocation, from 1, that fails; 0: none

bool ShouldFail() { return armed && ++allocations == failAt; }

void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace

void* operator new(std::size_t size) {
  void* memory = ShouldFail() ? nullptr : Allocate(size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ShouldFail() ? nullptr : Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// The compiler cannot see that these frees pair with the mallocs above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace tepimola {
namespace {

using testing::ReadFile;
using testing::RunInProcess;
using testing::TempDir;

const std::string kNoMemory = "\r\nSpeicherkapazit\x84t reicht nicht aus\r\n";
const std::string kShippedZip = ReadFile(TEPIMOLA_SHIPPED_ZIP);

// The real system: a recording one would allocate for its records.
testing::InProcessRun RunFailingAllocation(long which) {
  services::PosixSystemCalls system;
  failAt = which;
  allocations = 0;
  return RunInProcess(system, testing::ShippedPayload(), [](bool on) { armed = on; });
}

TEST(OutOfMemory, WithoutTheRunsDataTheRunEndsAtOnceWithItsMessage) {
  TempDir dir;
  const auto run = RunFailingAllocation(1);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.output, kNoMemory);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TEPIMOLA.ZIP"));
}

TEST(OutOfMemory, EveryAllocationFailingInTurnEndsTheRunWithErrorSeven) {
  long total = 0;
  {
    TempDir dir;
    ASSERT_EQ(RunFailingAllocation(0).status, 0);
    total = allocations;
  }
  ASSERT_GT(total, 2);
  for (long which = 1; which <= total; ++which) {
    SCOPED_TRACE("failing allocation " + std::to_string(which));
    TempDir dir;
    const auto run = RunFailingAllocation(which);
    EXPECT_EQ(run.status, 7);
    const auto path = dir.path() / "TEPIMOLA.ZIP";
    if (run.output == kNoMemory) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    EXPECT_EQ(run.output.find(" :) Ok!"), std::string::npos);
    const std::string lead =
        "\r\nSpeicherkapazit\x84t reicht nicht aus in Modul TEPIMOLA an Adresse ";
    const std::size_t report = run.output.rfind(lead);
    ASSERT_NE(report, std::string::npos) << run.output;
    const std::string address = run.output.substr(report + lead.size());
    EXPECT_TRUE(address == "1C07:00CC\r\n" || address == "1000:0A3C\r\n") << address;
    if (std::filesystem::exists(path)) {
      const std::string file = ReadFile(path);
      EXPECT_EQ(file, kShippedZip.substr(0, file.size()));
    }
  }
}

}  // namespace
}  // namespace tepimola
