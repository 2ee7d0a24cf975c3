// The packer's benchmarks. Prints Google Benchmark's table, then the figures it is judged by:
//   (e) packing a 256 MiB file against GNU base64 encoding it into a file and cp copying it;
//       the packer's peak memory;
//   (f) a run of the packed 256 MiB program against the program built from the same file, and
//       the share of its run that the check of its own file takes, pinned to 2 and 4 cores
//       and on all of them;
//   (g) the shipped archive packed against an empty static program that creates a file; the
//       size of each stub the packer carries;
//   (h) tepimola-pack --check of a 1 GiB program against cat reading it into /dev/null;
//   (i) tepimola-pack --extract of the packed 256 MiB program against the program's own run.
// Files go to a tmpfs (/dev/shm) so the disk does not time itself. The commands are timed side
// by side, a round of each after the other; a figure is the median of the rounds' ratios with
// their least and greatest, beside the noise of the same rounds: cp against cp (for (h), cat
// against cat).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/child_run.h"
#include "payload/frame_in_windows.h"
#include "payload/frame_on_threads.h"

namespace {

namespace fs = std::filesystem;
using tepimola::bench::ChildRun;
using tepimola::bench::kRounds;
using tepimola::bench::Median;
using tepimola::bench::PairedRatio;
using tepimola::bench::PerRound;
using tepimola::bench::RunChild;
using tepimola::bench::Shown;
using tepimola::bench::WorkDirectory;

constexpr double kMiB = 1024.0 * 1024.0;

// The 256 MiB file on the tmpfs too, so every command reads it from memory.
const fs::path& InputFile() {
  static const fs::path path = [] {
    const fs::path copy = WorkDirectory() / "random_256mib.bin";
    fs::copy_file(TEPIMOLA_RANDOM_256MIB, copy);
    return copy;
  }();
  return path;
}

// The rounds of (f) on one set of cores.
struct RunFigures {
  std::vector<double> packedRun, builtRun, runCopy, runCopyAgain, ownCheck;
  unsigned cores = 0;
};

struct Figures {
  std::vector<double> pack, base64, copy, copyAgain, shippedPacked, emptyStatic, startCopy,
      startCopyAgain, check, cat, catAgain, extract, extractRun, extractCopy, extractCopyAgain;
  std::map<int, RunFigures> runs;  // by the cores asked for, 0 for all
  long packPeakKiB = 0;
};
Figures figures;

// Each round makes all three files anew, one command after the other, so all see the same
// machine and none finds its output already there.
void BM_PackBase64AndCopy(benchmark::State& state) {
  const fs::path dir = WorkDirectory();
  const std::string input = InputFile().string();
  for (auto _ : state) {
    for (const char* made : {"packed", "base64.txt", "copy.bin", "copy2.bin"}) {
      fs::remove(dir / made);
    }
    const ChildRun pack = RunChild({TEPIMOLA_PACKER, input, "packed"}, dir);
    const ChildRun base64 =
        RunChild({"/usr/bin/base64", input}, dir, (dir / "base64.txt").string());
    const ChildRun copy = RunChild({"/bin/cp", input, "copy.bin"}, dir);
    const ChildRun copyAgain = RunChild({"/bin/cp", input, "copy2.bin"}, dir);
    if (pack.status != 0 || base64.status != 0 || copy.status != 0 || copyAgain.status != 0) {
      state.SkipWithError("the packer, base64 or cp failed");
    }
    state.SetIterationTime(pack.seconds);
    figures.pack.push_back(pack.seconds);
    figures.base64.push_back(base64.seconds);
    figures.copy.push_back(copy.seconds);
    figures.copyAgain.push_back(copyAgain.seconds);
    figures.packPeakKiB = std::max(figures.packPeakKiB, pack.peakKiB);
  }
}

// The program's own file as the packed program checks it: its frame through small views, its
// chunks read on the checking threads.
class MappedWindows final : public tepimola::payload::FileWindows {
 public:
  MappedWindows(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  MappedWindows(const MappedWindows&) = delete;
  MappedWindows& operator=(const MappedWindows&) = delete;
  ~MappedWindows() override { Release(); }
  std::uint64_t Size() override { return size_; }
  std::string_view View(std::uint64_t offset, std::size_t length) override {
    Release();
    const std::uint64_t start = offset - offset % 4096;
    bytes_ = static_cast<std::size_t>(offset - start) + length;
    mapped_ = mmap(nullptr, bytes_, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
    if (mapped_ == MAP_FAILED) {
      mapped_ = nullptr;
      throw std::runtime_error("mmap failed");
    }
    return {static_cast<const char*>(mapped_) + (offset - start), length};
  }
  void Release() override {
    if (mapped_ != nullptr) {
      (void)munmap(mapped_, bytes_);
      mapped_ = nullptr;
    }
  }
  void End() override { Release(); }
  bool ReadsAnywhere() override { return true; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t length, int& error) override {
    std::size_t done = 0;
    error = 0;
    while (done < length) {
      const ssize_t got = pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
  void* mapped_ = nullptr;
  std::size_t bytes_ = 0;
};

unsigned CoresToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

// The check a packed program makes of its own file before it creates anything, as it makes
// it: each chunk read by the checking thread that takes it, as many threads as the program
// would start on the cores this process runs on. Seconds, or a negative number when the check
// failed.
double SecondsOfOwnCheck(const fs::path& program) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status = {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    return -1;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  bool good = false;
  {
    MappedWindows windows(fd, size);
    good =
        tepimola::payload::CheckFrameInWindows(
            windows, {},
            tepimola::payload::CheckingThreadsFor(static_cast<std::size_t>(size), CoresToRunOn()),
            false)
            .check == tepimola::payload::FrameCheck::kGood;
  }
  (void)close(fd);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return good ? seconds : -1;
}

// The first `cores` processors of this process's (all of them for 0), for the child runs
// through taskset and for this process's own check alike.
cpu_set_t FirstCores(int cores) {
  cpu_set_t all;
  CPU_ZERO(&all);
  (void)sched_getaffinity(0, sizeof all, &all);
  if (cores <= 0) {
    return all;
  }
  cpu_set_t some;
  CPU_ZERO(&some);
  int taken = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++taken;
    }
  }
  return some;
}

std::string CpuList(const cpu_set_t& set) {
  std::string list;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
  }
  return list;
}

// The packed program from the last round above, against the one built from source, in turns,
// with its own check alone beside them; all pinned to the first `cores` processors (the
// argument; 0: all of them).
void BM_PackedAndBuiltRun(benchmark::State& state) {
  const int cores = static_cast<int>(state.range(0));
  const fs::path packed = WorkDirectory() / "packed";
  if (!fs::exists(packed)) {
    (void)RunChild({TEPIMOLA_PACKER, InputFile().string(), packed.string()}, WorkDirectory());
  }
  // Both programs from the same file system: a program on the tmpfs maps and faults its pages
  // in more slowly than one in the disk's page cache.
  const fs::path built = WorkDirectory() / "built";
  if (!fs::exists(built)) {
    fs::copy_file(TEPIMOLA_PROGRAM_256MIB, built);
  }
  const fs::path dir = WorkDirectory() / "run";
  fs::create_directories(dir);
  const std::string input = InputFile().string();
  cpu_set_t before;
  CPU_ZERO(&before);
  (void)sched_getaffinity(0, sizeof before, &before);
  const cpu_set_t pinned = FirstCores(cores);
  const std::vector<std::string> taskset = {"/usr/bin/taskset", "-c", CpuList(pinned)};
  const auto on = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), taskset.begin(), taskset.end());
    return argv;
  };
  RunFigures& figure = figures.runs[cores];
  figure.cores = static_cast<unsigned>(CPU_COUNT(&pinned));
  for (auto _ : state) {
    const ChildRun run = RunChild(on({packed.string()}), dir);
    const ChildRun builtRun = RunChild(on({built.string()}), dir);
    const ChildRun copy = RunChild(on({"/bin/cp", input, "copy.bin"}), dir);
    const ChildRun copyAgain = RunChild(on({"/bin/cp", input, "copy.bin"}), dir);
    (void)sched_setaffinity(0, sizeof pinned, &pinned);
    const double check = SecondsOfOwnCheck(packed);
    (void)sched_setaffinity(0, sizeof before, &before);
    if (run.status != 0 || builtRun.status != 0 || copy.status != 0 || copyAgain.status != 0 ||
        check < 0) {
      state.SkipWithError("a program did not say Ok, cp failed, or the check failed");
    }
    state.SetIterationTime(run.seconds);
    figure.packedRun.push_back(run.seconds);
    figure.builtRun.push_back(builtRun.seconds);
    figure.runCopy.push_back(copy.seconds);
    figure.runCopyAgain.push_back(copyAgain.seconds);
    figure.ownCheck.push_back(check);
  }
}

// The shipped archive packed as a publisher packs it, against an empty static program that
// creates a file, from the same tmpfs: the start of a static program and nothing else.
void BM_PackedShippedAndEmptyStatic(benchmark::State& state) {
  const fs::path packed = WorkDirectory() / "shipped_packed";
  const fs::path empty = WorkDirectory() / "empty_static";
  if (!fs::exists(packed)) {
    (void)RunChild(
        {TEPIMOLA_PACKER, "--name", "TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP, packed.string()},
        WorkDirectory());
    fs::copy_file(TEPIMOLA_EMPTY_STATIC_PROGRAM, empty);
  }
  const fs::path dir = WorkDirectory() / "start";
  fs::create_directories(dir);
  for (auto _ : state) {
    const ChildRun run = RunChild({packed.string()}, dir);
    const ChildRun emptyRun = RunChild({empty.string()}, dir);
    const ChildRun copy = RunChild({"/bin/cp", TEPIMOLA_SHIPPED_ZIP, "COPY.BIN"}, dir);
    const ChildRun copyAgain = RunChild({"/bin/cp", TEPIMOLA_SHIPPED_ZIP, "COPY.BIN"}, dir);
    if (run.status != 0 || emptyRun.status != 0 || copy.status != 0 || copyAgain.status != 0) {
      state.SkipWithError("a program failed");
    }
    state.SetIterationTime(run.seconds);
    figures.shippedPacked.push_back(run.seconds);
    figures.emptyStatic.push_back(emptyRun.seconds);
    figures.startCopy.push_back(copy.seconds);
    figures.startCopyAgain.push_back(copyAgain.seconds);
  }
}

// --check of a program of 1 GiB, against cat reading the same file: a ready text of zero bytes
// (sparse, so it costs nothing to make) is packed with constants the check takes as they are.
void BM_CheckAgainstCat(benchmark::State& state) {
  const fs::path program = WorkDirectory() / "one_gib";
  if (!fs::exists(program)) {
    const fs::path text = WorkDirectory() / "one_gib.txt";
    {
      std::FILE* made = std::fopen(text.c_str(), "w");
      if (made != nullptr) {
        (void)std::fclose(made);
      }
    }
    fs::resize_file(text, (std::uintmax_t{1} << 30) - 1200000);
    (void)RunChild({TEPIMOLA_PACKER, "--text", text.string(), "--length", "1", "--checksum", "0",
                    program.string()},
                   WorkDirectory());
    fs::remove(text);
  }
  for (auto _ : state) {
    const ChildRun check =
        RunChild({TEPIMOLA_PACKER, "--check", program.string()}, WorkDirectory());
    const ChildRun cat = RunChild({"/bin/cat", program.string()}, WorkDirectory());
    const ChildRun catAgain = RunChild({"/bin/cat", program.string()}, WorkDirectory());
    if (check.status != 0 || cat.status != 0 || catAgain.status != 0) {
      state.SkipWithError("the check or cat failed");
    }
    state.SetIterationTime(check.seconds);
    figures.check.push_back(check.seconds);
    figures.cat.push_back(cat.seconds);
    figures.catAgain.push_back(catAgain.seconds);
  }
  fs::remove(program);
}

// --extract of the packed 256 MiB program against the program's own run, each writing the file
// into a directory of its own on the tmpfs, and cp twice for the noise.
void BM_ExtractAgainstRun(benchmark::State& state) {
  const fs::path packed = WorkDirectory() / "packed";
  if (!fs::exists(packed)) {
    (void)RunChild({TEPIMOLA_PACKER, InputFile().string(), packed.string()}, WorkDirectory());
  }
  const fs::path runDir = WorkDirectory() / "extract_run";
  const fs::path extractDir = WorkDirectory() / "extract";
  fs::create_directories(runDir);
  fs::create_directories(extractDir);
  const std::string input = InputFile().string();
  for (auto _ : state) {
    const ChildRun extract =
        RunChild({TEPIMOLA_PACKER, "--extract", packed.string(), extractDir.string()}, runDir);
    const ChildRun run = RunChild({packed.string()}, runDir);
    const ChildRun copy = RunChild({"/bin/cp", input, "copy.bin"}, runDir);
    const ChildRun copyAgain = RunChild({"/bin/cp", input, "copy.bin"}, runDir);
    if (extract.status != 0 || run.status != 0 || copy.status != 0 || copyAgain.status != 0) {
      state.SkipWithError("the extraction, the run or cp failed");
    }
    state.SetIterationTime(extract.seconds);
    figures.extract.push_back(extract.seconds);
    figures.extractRun.push_back(run.seconds);
    figures.extractCopy.push_back(copy.seconds);
    figures.extractCopyAgain.push_back(copyAgain.seconds);
  }
  // Three files of 256 MiB on the tmpfs, in memory: gone once measured.
  fs::remove_all(runDir);
  fs::remove_all(extractDir);
}

BENCHMARK(BM_PackBase64AndCopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);
BENCHMARK(BM_PackedAndBuiltRun)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);
BENCHMARK(BM_PackedShippedAndEmptyStatic)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);
BENCHMARK(BM_CheckAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_ExtractAgainstRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);

void PrintFigures() {
  std::printf("\nFigures of the packer\n");
  const double pack = Median(figures.pack);
  std::printf(
      "(e) packing 256 MiB, %zu rounds (noise, cp against cp: %s): %.3f s (%.0f MB/s), peak "
      "memory %.1f MiB; base64 into a file %.3f s, ratio %s (goal 1.0 or less); cp %.3f s, "
      "ratio %s (goal 3 or less)\n",
      figures.pack.size(), Shown(PerRound(figures.copyAgain, figures.copy)).c_str(), pack,
      pack > 0 ? 256 * kMiB / pack / 1e6 : 0, static_cast<double>(figures.packPeakKiB) / 1024,
      Median(figures.base64), Shown(PerRound(figures.pack, figures.base64)).c_str(),
      Median(figures.copy), Shown(PerRound(figures.pack, figures.copy)).c_str());
  for (const auto& [asked, run] : figures.runs) {
    const PairedRatio share = PerRound(run.ownCheck, run.packedRun);
    // On two cores the check is all the packed program does beside the built one.
    const char* goal = asked == 2 ? "1.05 or less" : "1.03 or less";
    std::printf(
        "(f) a run of the packed 256 MiB program on %u cores%s, %zu rounds (noise, cp against cp: "
        "%s): %.3f s; built from source: %.3f s; ratio %s (goal %s)\n"
        "    the check of its own file alone, in the same rounds: %.1f ms, %.1f %% [%.1f..%.1f] "
        "of its run (goal 3 or less)\n",
        run.cores, asked == 0 ? " (all)" : "", run.packedRun.size(),
        Shown(PerRound(run.runCopyAgain, run.runCopy)).c_str(), Median(run.packedRun),
        Median(run.builtRun), Shown(PerRound(run.packedRun, run.builtRun)).c_str(), goal,
        Median(run.ownCheck) * 1e3, share.median * 100, share.least * 100, share.greatest * 100);
  }
  std::printf(
      "(g) the shipped archive packed (--name TEPIMOLA.ZIP), %zu rounds (noise, cp against cp: "
      "%s): %.0f us; an empty static program that creates a file: %.0f us; ratio %s (goal 1.1 "
      "or less)\n",
      figures.shippedPacked.size(),
      Shown(PerRound(figures.startCopyAgain, figures.startCopy)).c_str(),
      Median(figures.shippedPacked) * 1e6, Median(figures.emptyStatic) * 1e6,
      Shown(PerRound(figures.shippedPacked, figures.emptyStatic)).c_str());
  std::printf(
      "(h) tepimola-pack --check of a 1 GiB program, %zu rounds (noise, cat against cat: %s): "
      "%.3f s; cat into /dev/null: %.3f s; ratio %s (goal 1.5 or less)\n",
      figures.check.size(), Shown(PerRound(figures.catAgain, figures.cat)).c_str(),
      Median(figures.check), Median(figures.cat),
      Shown(PerRound(figures.check, figures.cat)).c_str());
  std::printf(
      "(i) tepimola-pack --extract of the packed 256 MiB program, %zu rounds (noise, cp against "
      "cp: %s): %.3f s; the program's own run: %.3f s; ratio %s (goal 1.0 or less)\n",
      figures.extract.size(),
      Shown(PerRound(figures.extractCopyAgain, figures.extractCopy)).c_str(),
      Median(figures.extract), Median(figures.extractRun),
      Shown(PerRound(figures.extract, figures.extractRun)).c_str());
  // "name=path," for each stub the packer carries.
  const std::string stubs = TEPIMOLA_STUBS;
  for (std::size_t at = 0; at < stubs.size();) {
    const std::size_t end = stubs.find(',', at);
    const std::string entry = stubs.substr(at, end - at);
    const std::size_t equals = entry.find('=');
    std::error_code error;
    const auto size = fs::file_size(entry.substr(equals + 1), error);
    std::printf("    stub %s: %ju bytes (%.2f MiB, goal under 1)\n",
                entry.substr(0, equals).c_str(), static_cast<std::uintmax_t>(error ? 0 : size),
                static_cast<double>(error ? 0 : size) / kMiB);
    at = end == std::string::npos ? stubs.size() : end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tepimola::bench::RunAndPrintFigures(argc, argv, PrintFigures);
}
