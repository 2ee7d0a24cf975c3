// A packed program checks every byte of its own file before it creates anything: one byte
// changed anywhere (its code, its data, its headers, the text, the frame) and the run either
// is refused with error 5, or cannot start at all; in neither case is anything created, and
// no run says Ok over a file that differs from the payload. A few thousand positions, spread
// over the whole program, from a fixed seed. Below it, StartSweep: every byte of what runs
// before the check.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cxxabi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunOptions;
using testing::RunPacker;
using testing::TempDir;
using testing::WriteFile;

// Where a byte of the packed program lies.
enum class Region { kHeaders, kCode, kData, kOtherProgram, kText, kFrame };
const char* const kRegionNames[] = {"ELF and program headers", "code", "read-only and other data",
                                    "rest of the program",     "text", "frame"};

std::uint64_t Number(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Each byte of the stub by what its ELF section headers say it is (the stub is a 64-bit
// little-endian ELF file).
std::vector<Region> ProgramRegions(const std::string& program, std::size_t programBytes) {
  std::vector<Region> regions(programBytes, Region::kOtherProgram);
  const std::uint64_t headersEnd =
      Number(program, 0x20, 8) + Number(program, 0x36, 2) * Number(program, 0x38, 2);
  const std::uint64_t sections = Number(program, 0x28, 8);
  const std::uint64_t entryBytes = Number(program, 0x3A, 2);
  for (std::uint64_t i = 0; i < Number(program, 0x3C, 2); ++i) {
    const std::size_t entry = sections + i * entryBytes;
    const std::uint64_t type = Number(program, entry + 4, 4);
    const std::uint64_t flags = Number(program, entry + 8, 8);
    const std::uint64_t offset = Number(program, entry + 24, 8);
    const std::uint64_t size = Number(program, entry + 32, 8);
    constexpr std::uint64_t kNoBits = 8;
    constexpr std::uint64_t kAlloc = 2;
    constexpr std::uint64_t kExecutable = 4;
    if (type == kNoBits || (flags & kAlloc) == 0) {
      continue;
    }
    for (std::uint64_t at = offset; at < offset + size && at < programBytes; ++at) {
      regions[at] = (flags & kExecutable) != 0 ? Region::kCode : Region::kData;
    }
  }
  for (std::uint64_t at = 0; at < headersEnd && at < programBytes; ++at) {
    regions[at] = Region::kHeaders;
  }
  return regions;
}

TEST(ChangedByteSweep, NoRunSaysOkOverAWrongFileAndNoRefusedRunCreatesAnything) {
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {TEPIMOLA_SHIPPED_ZIP, "whole"}).status, 0);
  const std::string whole = ReadFile(dir.path() / "whole");
  const std::string payload = ReadFile(TEPIMOLA_SHIPPED_ZIP);
  const std::size_t textAt = testing::TextOffset(whole);
  const std::size_t frameAt = testing::FrameOffset(whole);
  ASSERT_EQ(whole.compare(0, 4,
                          "\x7f"
                          "ELF"),
            0);
  std::vector<Region> regions = ProgramRegions(whole, textAt);
  regions.resize(whole.size(), Region::kText);
  std::fill(regions.begin() + static_cast<std::ptrdiff_t>(frameAt), regions.end(), Region::kFrame);

  // Every byte of the frame and of the first 256; elsewhere one position at random in each
  // stretch of equal length, so that the sample covers the file from end to end.
  // Under the sanitizers every run costs a hundred times as much: a tenth of the sample there,
  // the whole of it in the other builds.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kThinned = 10;
#else
  constexpr std::size_t kThinned = 1;
#endif
  std::vector<std::size_t> positions;
  for (std::size_t at = 0; at < 256; at += kThinned) {
    positions.push_back(at);
  }
  for (std::size_t at = frameAt; at < whole.size(); at += kThinned) {
    positions.push_back(at);
  }
  std::mt19937_64 random(19);
  const auto spread = [&](std::size_t begin, std::size_t end, std::size_t count) {
    const std::size_t stretch = (end - begin) / count;
    for (std::size_t i = 0; i < count; ++i) {
      positions.push_back(begin + i * stretch + random() % stretch);
    }
  };
  spread(256, textAt, 2500 / kThinned);
  spread(textAt, frameAt, 200 / kThinned);

  const fs::path program = dir.path() / "damaged";
  const fs::path run = dir.path() / "run";
  fs::create_directory(run);
  RunOptions options;
  options.timeoutSeconds = 10;
  options.catchErrors = true;  // the loader's complaints about a damaged program
  std::map<Region, int> sampled;
  std::map<std::string, int> outcomes;
  for (const std::size_t at : positions) {
    std::string damaged = whole;
    // A changed byte, never the same one: one to 255 added.
    damaged[at] = static_cast<char>(damaged[at] + 1 + static_cast<int>(random() % 255));
    WriteFile(program, damaged);
    fs::permissions(program, fs::perms::owner_all);
    const auto result = RunIn(run, program.string(), {}, options);
    const Region region = regions[at];
    ++sampled[region];
    const std::string where =
        "byte " + std::to_string(at) + " (" + kRegionNames[static_cast<int>(region)] + ")";
    const bool created = !fs::is_empty(run);
    if (result.status == 0) {
      // Only a change of the check's own code could let it pass; the rest is then intact.
      EXPECT_TRUE(fs::exists(run / "TEPIMOLA.ZIP") && ReadFile(run / "TEPIMOLA.ZIP") == payload)
          << where << ": status 0 over a wrong file";
      ++outcomes["status 0 and the exact file"];
    } else {
      EXPECT_FALSE(created) << where << ": status " << result.status << " created something";
      if (result.status == 5) {
        std::string site = "with its report changed too (the changed byte is in its text)";
        for (const char* known : {"1A2F:0035", "1A2F:003B", "1A2F:0042", "1A2F:004B"}) {
          if (result.output == testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F,
                                               static_cast<std::uint16_t>(std::stoi(
                                                   std::string(known + 5), nullptr, 16)))) {
            site = std::string("at ") + known;
          }
        }
        ++outcomes["error 5 " + site];
      } else if (result.status == -1 || result.status == 127) {
        // The kernel refused it (no ELF file any more) or the loader's or the code's damage
        // ended it by a signal.
        ++outcomes["did not start or ended by a signal"];
      } else {
        ++outcomes["status " + std::to_string(result.status)];
      }
    }
    if (created) {
      fs::remove_all(run);
      fs::create_directory(run);
    }
  }
  std::string summary = "positions by region:";
  for (const auto& [region, count] : sampled) {
    summary += std::string(" ") + kRegionNames[static_cast<int>(region)] + " " +
               std::to_string(count) + ";";
  }
  summary += "\noutcomes:";
  for (const auto& [outcome, count] : outcomes) {
    summary += " " + outcome + " " + std::to_string(count) + ";";
  }
  std::printf("%s\n", summary.c_str());
  RecordProperty("sweep", summary);
  // The sample reaches every part of the program (the sanitizers' runtime, linked into their
  // build, is most of that program: there the code and data take a part of the sample alone).
  EXPECT_GE(sampled[Region::kCode], kThinned == 1 ? 1000 : 10) << summary;
  EXPECT_GE(sampled[Region::kData], kThinned == 1 ? 100 : 10) << summary;
  EXPECT_GE(sampled[Region::kText], 200 / kThinned) << summary;
  EXPECT_GE(sampled[Region::kFrame], 80 / kThinned) << summary;
}

// The code that runs before the check: main and the start. One byte of it changed, nothing stops
// the run going astray until the check; but once the check has found the damage it reports it
// and ends the process there (the way back through the damaged main is never taken), and a run
// that reaches the process's exit without the check is ended with 5 by the stub. So no status
// is ever 0 and nothing is created; hangs and crashes are counted.

// A function of the stub by its symbol, where its bytes lie in the file.
struct StubFunction {
  std::string name;
  std::size_t offset;
  std::size_t size;
};

// The functions of a 64-bit little-endian ELF file's symbol table, placed in the file by its
// program headers.
std::vector<StubFunction> Functions(const std::string& elf) {
  std::vector<StubFunction> functions;
  const std::uint64_t sections = Number(elf, 0x28, 8);
  const std::uint64_t sectionBytes = Number(elf, 0x3A, 2);
  const auto field = [&](std::uint64_t section, std::size_t at) {
    return Number(elf, sections + section * sectionBytes + at, at == 40 ? 4 : 8);
  };
  for (std::uint64_t i = 0; i < Number(elf, 0x3C, 2); ++i) {
    constexpr std::uint64_t kSymbolTable = 2;
    if (Number(elf, sections + i * sectionBytes + 4, 4) != kSymbolTable) {
      continue;
    }
    const std::uint64_t names = field(field(i, 40), 24);
    for (std::uint64_t at = field(i, 24); at + 24 <= field(i, 24) + field(i, 32); at += 24) {
      constexpr int kFunction = 2;
      const std::uint64_t value = Number(elf, at + 8, 8);
      const std::uint64_t size = Number(elf, at + 16, 8);
      if ((static_cast<unsigned char>(elf[at + 4]) & 0xF) != kFunction || size == 0) {
        continue;
      }
      for (std::uint64_t h = 0; h < Number(elf, 0x38, 2); ++h) {
        const std::size_t header = Number(elf, 0x20, 8) + h * Number(elf, 0x36, 2);
        constexpr std::uint64_t kLoad = 1;
        const std::uint64_t address = Number(elf, header + 16, 8);
        if (Number(elf, header, 4) == kLoad && value >= address &&
            value + size <= address + Number(elf, header + 32, 8)) {
          functions.push_back({std::string(elf.c_str() + names + Number(elf, at, 4)),
                               Number(elf, header + 8, 8) + (value - address), size});
        }
      }
    }
  }
  return functions;
}

// A symbol's name as the source spells it.
std::string Demangled(const std::string& name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);
  const std::string cold = result.find("[clone .cold]") != std::string::npos ? " (cold part)" : "";
  if (result.rfind("std::_Function_handler", 0) == 0) {
    // The lambda of RunProgram's that the process set-up calls.
    return std::string("RunProgram's run, ") +
           (result.find("_M_invoke") != std::string::npos ? "called" : "its manager") + cold;
  }
  // The arguments are left out: each name here has one function.
  return result.substr(0, result.find('(')) + cold;
}

// A change of one byte: `toggled` flips those bits; otherwise the byte becomes `bits` (a byte
// that already is that is left out).
struct BytePattern {
  const char* what;
  bool toggled;
  unsigned char bits;
};

struct StartSweepCase {
  const char* what;
  const char* target;               // the packer's
  const char* unstripped;           // the stub with its symbols
  std::vector<std::string> runner;  // what runs the program: nothing, or qemu-user
  // Every byte of main and _start changed by each of these; the program's own code before the
  // check by each of them, the C library's start by the first alone, at every so many bytes.
  std::vector<BytePattern> patterns;
  std::size_t stride;
  bool instructionsOfFour;  // the stride's bytes taken in turn from each four-byte instruction
};

void PrintTo(const StartSweepCase& c, std::ostream* os) { *os << c.what; }

// The program's own code before the check (its mangled names hold these), and main.
const char* const kOwnBeforeTheCheck[] = {"10RunProgram", "17InPreparedProcess",
                                          "25OpenClosedStandardStreams", "13IgnoredSignalC",
                                          "10RealSystem"};
// The C library's static start, from _start to main, as far as its symbols name it.
const char* const kStart[] = {"__libc_start_main",
                              "__libc_start_call_main",
                              "__libc_setup_tls",
                              "_dl_relocate_static_pie",
                              "__libc_init_first",
                              "_dl_non_dynamic_init",
                              "__tunables_init",
                              "_dl_aux_init",
                              "__libc_early_init",
                              "_dl_call_libc_early_init",
                              "call_init",
                              "_IO_init",
                              "__init_misc",
                              "__libc_init_secure",
                              "_dl_discover_osversion"};

// One run of the damaged program, in a slot of its own: its file, directory and output.
struct Slot {
  fs::path program;
  fs::path directory;
  fs::path output;
  pid_t child = -1;
  std::size_t at = 0;  // the changed byte
  char original = 0;   // what it was
  std::string where;
};

void PutByte(const fs::path& file, std::size_t at, char byte) {
  // Closed before the run: a program open for writing cannot be started.
  const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
  close(fd);
}

class StartSweep : public ::testing::TestWithParam<StartSweepCase> {};

TEST_P(StartSweep, NeverEndsWithZeroNorCreatesAnything) {
  const StartSweepCase& c = GetParam();
  TempDir dir;
  if (c.unstripped[0] == '\0' || !fs::exists(c.unstripped)) {
    GTEST_SKIP() << "this packer carries no " << c.target << " stub";
  }
  if (!c.runner.empty() && std::system((c.runner[0] + " --version >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << c.runner[0] << " is not installed: nothing runs the " << c.target << " program";
  }
  ASSERT_EQ(RunPacker(dir.path(), {"--target", c.target, TEPIMOLA_SHIPPED_ZIP, "whole"}).status, 0);
  const std::string whole = ReadFile(dir.path() / "whole");
  const std::string unstripped = ReadFile(c.unstripped);

  // Under the sanitizers every run costs a hundred times as much, and the code unoptimised is
  // larger: a fortieth of the bytes there.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kThinned = 40;
#else
  constexpr std::size_t kThinned = 1;
#endif
  struct Job {
    std::size_t at;
    char byte;
    std::string where;
  };
  std::vector<Job> jobs;
  std::set<std::pair<std::size_t, char>> taken;
  std::map<std::string, std::size_t> covered;  // bytes of each function
  const auto add = [&](const StubFunction& f, std::size_t step, bool rotate,
                       const std::vector<BytePattern>& patterns) {
    // The packed program starts with the stripped stub, the same bytes at the same places.
    ASSERT_EQ(whole.compare(f.offset, f.size, unstripped, f.offset, f.size), 0) << f.name;
    for (std::size_t i = 0; i < f.size; i += step) {
      const std::size_t at = f.offset + i + (rotate ? (i / 4) % 4 : 0);
      if (at >= f.offset + f.size) {
        continue;
      }
      ++covered[Demangled(f.name)];
      for (const BytePattern& p : patterns) {
        const auto old = static_cast<unsigned char>(whole[at]);
        const auto byte = static_cast<char>(p.toggled ? old ^ p.bits : p.bits);
        if (byte != whole[at] && taken.insert({at, byte}).second) {
          jobs.push_back(
              {at, byte, Demangled(f.name) + "+" + std::to_string(at - f.offset) + " " + p.what});
        }
      }
    }
  };
  bool sawMain = false;
  bool sawStart = false;
  std::set<std::size_t> seen;  // a function under two names (a constructor's C1 and C2) once
  for (const StubFunction& f : Functions(unstripped)) {
    if (!seen.insert(f.offset).second) {
      continue;
    }
    const bool own =
        f.name == "main" || f.name == "_start" ||
        std::any_of(std::begin(kOwnBeforeTheCheck), std::end(kOwnBeforeTheCheck),
                    [&](const char* part) { return f.name.find(part) != std::string::npos; });
    const bool start = std::find(std::begin(kStart), std::end(kStart), f.name) != std::end(kStart);
    sawMain = sawMain || f.name == "main";
    sawStart = sawStart || f.name == "_start";
    if (f.name == "main" || f.name == "_start") {
      add(f, kThinned, false, c.patterns);
    } else if (own) {
      add(f, c.stride * kThinned, c.instructionsOfFour, c.patterns);
    } else if (start) {
      // The low bit alone: it turns a conditional jump into its opposite on both processors.
      add(f, c.stride * kThinned, c.instructionsOfFour, {c.patterns.front()});
    }
  }
  ASSERT_TRUE(sawMain && sawStart) << "no main or _start among the stub's symbols";

  // Runs side by side, one slot for each processor (at least two, at most four).
  const std::size_t slots = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
  std::vector<Slot> slot(slots);
  for (std::size_t i = 0; i < slots; ++i) {
    slot[i].program = dir.path() / ("damaged" + std::to_string(i));
    slot[i].directory = dir.path() / ("run" + std::to_string(i));
    slot[i].output = dir.path() / ("run" + std::to_string(i) + ".stdout");
    WriteFile(slot[i].program, whole);
    fs::permissions(slot[i].program, fs::perms::owner_all);
    fs::create_directory(slot[i].directory);
  }
  const std::string reports[] = {"1A2F:0035", "1A2F:003B", "1A2F:0042", "1A2F:004B"};
  std::map<std::string, int> outcomes;
  std::map<std::string, std::string> examples;  // the first change of each outcome
  int zeros = 0;
  int created = 0;
  const auto start = [&](Slot& s, const Job& job) {
    s.at = job.at;
    s.original = whole[job.at];
    s.where = job.where;
    PutByte(s.program, job.at, job.byte);
    std::vector<std::string> command = c.runner;
    command.push_back(s.program.string());
    std::vector<char*> argv;
    for (std::string& word : command) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    s.child = fork();
    if (s.child == 0) {
      // A loop uses up its processor time (soft limit: SIGXCPU, hard: SIGKILL) whatever the
      // machine's load; the alarm ends one that waits without end.
      const struct rlimit cpu = {1, 2};
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(s.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0 || errors < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
          dup2(errors, 2) < 0 || chdir(s.directory.c_str()) != 0 ||
          setrlimit(RLIMIT_CPU, &cpu) != 0) {
        _exit(127);
      }
      alarm(30);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(s.child, 0);
  };
  const auto finish = [&](Slot& s, int status) {
    s.child = -1;
    std::string outcome;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5) {
      const std::string output = ReadFile(s.output);
      outcome = "error 5 with another report before it";
      for (const std::string& known : reports) {
        if (output ==
            testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F,
                            static_cast<std::uint16_t>(std::stoi(known.substr(5), nullptr, 16)))) {
          outcome = "error 5 at " + known;
        }
      }
    } else if (WIFEXITED(status)) {
      outcome = "status " + std::to_string(WEXITSTATUS(status));
      if (WEXITSTATUS(status) == 0) {
        ++zeros;
        ADD_FAILURE() << s.where << ": status 0";
      }
    } else if (WIFSIGNALED(status) &&
               (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
      outcome = "hung in a loop, ended by its processor time";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      outcome = "hung waiting, ended by the alarm";
    } else {
      outcome = std::string("crashed: ") + strsignal(WTERMSIG(status));
    }
    if (++outcomes[outcome] == 1) {
      examples[outcome] = s.where;
    }
    if (!fs::is_empty(s.directory)) {
      ++created;
      ADD_FAILURE() << s.where << ": " << outcome << " and created something";
      fs::remove_all(s.directory);
      fs::create_directory(s.directory);
    }
    PutByte(s.program, s.at, s.original);
  };
  std::size_t next = 0;
  std::size_t running = 0;
  while (next < jobs.size() || running > 0) {
    for (Slot& s : slot) {
      if (s.child < 0 && next < jobs.size()) {
        start(s, jobs[next++]);
        ++running;
      }
    }
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    ASSERT_GT(ended, 0);
    for (Slot& s : slot) {
      if (s.child == ended) {
        finish(s, status);
        --running;
      }
    }
  }

  std::string summary = std::to_string(jobs.size()) + " runs; bytes changed:";
  for (const auto& [name, count] : covered) {
    summary += " " + name + " " + std::to_string(count) + ";";
  }
  summary += "\noutcomes:";
  for (const auto& [outcome, count] : outcomes) {
    summary += " " + outcome + " " + std::to_string(count) + " (first: " + examples[outcome] + ");";
  }
  std::printf("%s\n", summary.c_str());
  RecordProperty("sweep", summary);
  EXPECT_EQ(zeros, 0) << summary;
  EXPECT_EQ(created, 0) << summary;
}

INSTANTIATE_TEST_SUITE_P(Start, StartSweep,
                         ::testing::Values(StartSweepCase{"linux-x86-64",
                                                          "linux-x86-64",
                                                          TEPIMOLA_UNSTRIPPED_STUB,
                                                          {},
                                                          {{"low bit flipped", true, 0x01},
                                                           {"all bits flipped", true, 0xFF},
                                                           {"made a return (0xC3)", false, 0xC3}},
                                                          1,
                                                          false},
                                           StartSweepCase{"linux-arm64 under qemu-user",
                                                          "linux-arm64",
                                                          TEPIMOLA_UNSTRIPPED_ARM64_STUB,
                                                          {"qemu-aarch64"},
                                                          {{"low bit flipped", true, 0x01},
                                                           {"all bits flipped", true, 0xFF},
                                                           {"made zero", false, 0x00}},
                                                          8,
                                                          true}),
                         [](const auto& row) { return testing::CaseName(row.param.target); });

}  // namespace
}  // namespace tepimola
