// The program's benchmarks. Prints Google Benchmark's table, then the figures it is judged by:
//   (a) decoding in the program's setting (a real output file whose writes are dropped), in
//       lines of 63 symbols on the fastest path against the scalar path alone on the same
//       text, and in the packer's lines of 65,535;
//   (b) each path's kernel on the symbols without line ends against memcpy of them;
//   (c) whole runs on a 256 MiB payload, built from source and packed, against cp of the same
//       file on a tmpfs (/dev/shm), and against dd with blocks of 4096 bytes (the program's own
//       writes) on the disk the build tree is on; their peak memory against the size of the
//       payload text; the redirected stream of the packed one, and the least address space
//       beyond its stub it writes its file in;
//   (d) a whole run on the shipped payload against cp of the same file and an empty static C
//       program that creates a file.
// Whole runs are timed side by side, a round of each command after the other, at least 15
// rounds; a figure is the median of the rounds' ratios with their least and greatest, beside
// the machine's noise in the same rounds: cp against cp.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/child_run.h"
#include "extract/decode_lines.h"
#include "extract/group_paths.h"
#include "pack/payload_encoder.h"
#include "payload/payload.h"
#include "services/file/output_file.h"
#include "services/system/posix/system_calls.h"

namespace {

using namespace tepimola;
namespace fs = std::filesystem;
using bench::ChildRun;
using bench::kRounds;
using bench::Median;
using bench::PairedRatio;
using bench::PerRound;
using bench::Ratio;
using bench::RunChild;
using bench::Shown;
using bench::WorkDirectory;

constexpr std::size_t kDecodeBytes = std::size_t{64} << 20;  // decoded bytes per decode round
constexpr double kMiB = 1024.0 * 1024.0;

// The decoder's sink: a real output file whose writes are dropped, so only decoding is timed.
class DiscardingSystemCalls final : public services::PosixSystemCalls {
 public:
  ssize_t Write(int, const void*, std::size_t size) override {
    dropped_ += static_cast<off_t>(size);
    return static_cast<ssize_t>(size);
  }
  // The file as long as the writes it was given, for the check of its length at the close.
  int FileStatus(int fd, struct stat* status) override {
    const int result = PosixSystemCalls::FileStatus(fd, status);
    if (result == 0 && S_ISREG(status->st_mode)) {
      status->st_size = dropped_;
    }
    return result;
  }

 private:
  off_t dropped_ = 0;
};

class SilentConsole final : public services::ConsoleOut {
 public:
  void Print(std::string_view) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view) override {}
  void Restore() override {}
};

std::vector<unsigned char> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<unsigned char> bytes(count);
  for (std::size_t i = 0; i < count; i += 8) {
    const std::uint64_t word = random();
    for (std::size_t j = 0; j < 8 && i + j < count; ++j) {
      bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
  }
  return bytes;
}

// The symbols of random bytes, and their payload text in lines of 63 (the shipped payload's)
// and of 65,535 (the packer's).
const std::string& Symbols() {
  static const std::string symbols = tools::EncodeSymbols(RandomBytes(kDecodeBytes, 1));
  return symbols;
}

const std::string& DecodeText(std::size_t width) {
  static const std::string shipped = tools::SplitIntoLines(Symbols(), tools::kPayloadLineWidth);
  static const std::string packed = tools::SplitIntoLines(Symbols(), tools::kPackedLineWidth);
  return width == tools::kPayloadLineWidth ? shipped : packed;
}

// What the figures at the end are made of, filled in by the benchmarks.
struct Figures {
  std::map<std::string, std::vector<double>> seconds;  // each round's seconds by name
  std::map<std::string, double> bytes;                 // text bytes of one round
  std::map<std::string, long> peakKiB;                 // the highest peak of a command
  std::uintmax_t packedStreamBytes = 0;
  // The least address space, in MiB beyond its stub, under which the packed 256 MiB program
  // writes its file, and whether every smaller one it was tried under ended with 7 and
  // created nothing; 0: none of those tried.
  int addressMiB = 0;
  bool belowIsSeven = true;
};
Figures figures;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DecodeAll(benchmark::State& state, const std::string& name, extract::GroupPath path,
               std::size_t width) {
  const std::string& text = DecodeText(width);
  SilentConsole console;
  const std::string file = (WorkDirectory() / "DECODED.BIN").string();
  const extract::GroupPath fastest = extract::ActiveGroupPath().path;
  extract::UseGroupPath(path);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    DiscardingSystemCalls system;
    services::OutputFile files(system);
    extract::Extraction run{{}, files, console};
    run.state.expectedLength = static_cast<std::int32_t>(kDecodeBytes);
    files.Open(extract::kOutputFileNumber, file, extract::kRecordLength);
    extract::DecodeLines(text, run);
    files.CloseAll();
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    figures.seconds[name].push_back(seconds);
    figures.bytes[name] = static_cast<double>(text.size());
    if (run.state.bytesWritten != static_cast<std::int32_t>(kDecodeBytes)) {
      state.SkipWithError("decoded the wrong byte count");
    }
  }
  extract::UseGroupPath(fastest);
  state.SetLabel(std::string(extract::GroupPathName(path)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_DecodeLines(benchmark::State& state) {
  DecodeAll(state, "decode", extract::ActiveGroupPath().path, tools::kPayloadLineWidth);
}
void BM_DecodeLinesScalar(benchmark::State& state) {
  DecodeAll(state, "scalar", extract::GroupPath::kScalar, tools::kPayloadLineWidth);
}
void BM_DecodeLongLines(benchmark::State& state) {
  DecodeAll(state, "decode long", extract::ActiveGroupPath().path, tools::kPackedLineWidth);
}

std::string KernelName(extract::GroupPath path) {
  return "kernel " + std::string(extract::GroupPathName(path));
}

// The kernel of the path numbered by the argument, on the symbols without line ends, as it
// takes them from the staged lines.
void BM_PlainGroupKernel(benchmark::State& state) {
  const auto paths = extract::BuiltGroupPaths();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= paths.size() || !extract::GroupPathRuns(paths[index])) {
    state.SkipWithError("not a path of this build and processor");
    return;
  }
  const extract::GroupPath path = paths[index];
  const std::string& text = Symbols();
  std::vector<unsigned char> bytes(text.size() / 5 * 4);
  const extract::GroupPath fastest = extract::ActiveGroupPath().path;
  extract::UseGroupPath(path);
  const extract::PlainGroupDecoder decode = extract::ActiveGroupPath().decodePlainGroups;
  extract::UseGroupPath(fastest);
  const auto* const symbols = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t groups = decode(symbols, text.size() / 5, bytes.data());
    benchmark::DoNotOptimize(bytes.data());
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    figures.seconds[KernelName(path)].push_back(seconds);
    figures.bytes[KernelName(path)] = static_cast<double>(text.size());
    if (groups != text.size() / 5) {
      state.SkipWithError("the kernel stopped early");
    }
  }
  state.SetLabel(std::string(extract::GroupPathName(path)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Symbols();
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    figures.seconds["memcpy"].push_back(seconds);
    figures.bytes["memcpy"] = static_cast<double>(text.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

// One command of a round: its name in the figures and what it runs.
struct Command {
  Command(std::string name_, std::vector<std::string> argv_, std::string output_ = "/dev/null",
          std::string removed_ = {})
      : name(std::move(name_)),
        argv(std::move(argv_)),
        output(std::move(output_)),
        removed(std::move(removed_)) {}
  std::string name;
  std::vector<std::string> argv;
  std::string output;
  // A file of the directory removed before the command runs (not timed): its output is fresh.
  std::string removed;
};

// A round: every command once, in order, in `dir`; each replaces what it wrote the round
// before. Every name gets the round's seconds, and the highest peak memory is kept.
void RunRound(benchmark::State& state, const std::vector<Command>& commands, const fs::path& dir,
              const std::string& prefix) {
  double first = 0;
  for (const Command& command : commands) {
    if (!command.removed.empty()) {
      fs::remove(dir / command.removed);
      ::sync();
    }
    const ChildRun run = RunChild(command.argv, dir, command.output);
    if (run.status != 0) {
      state.SkipWithError((command.name + " failed").c_str());
      return;
    }
    figures.seconds[prefix + command.name].push_back(run.seconds);
    long& peak = figures.peakKiB[prefix + command.name];
    peak = std::max(peak, run.peakKiB);
    first = first == 0 ? run.seconds : first;
  }
  state.SetIterationTime(first);
}

const std::string kDd = "/usr/bin/dd";
const std::string kCp = "/bin/cp";

// The 256 MiB runs on one file system: the program built from source and the packed one, each
// beside the reference (cp on the tmpfs, dd with the program's 4096-byte writes on the disk),
// then cp twice for the noise.
void LargeRuns(benchmark::State& state, const fs::path& dir, const std::string& prefix,
               bool onDisk) {
  fs::create_directories(dir);
  const std::vector<std::string> reference =
      onDisk ? std::vector<std::string>{kDd, "if=" + std::string(TEPIMOLA_FILE_256MIB),
                                        "of=REFERENCE.BIN", "bs=4096", "status=none"}
             : std::vector<std::string>{kCp, TEPIMOLA_FILE_256MIB, "REFERENCE.BIN"};
  std::vector<Command> round = {
      {"built", {TEPIMOLA_PROGRAM_256MIB}},
      {"reference", reference},
      {"packed", {TEPIMOLA_PACKED_256MIB}},
      {"reference again", reference},
  };
  // On the disk the packed program and dd each write a fresh file too, the one of the round
  // before removed first: a new file and an existing one cost the file system differently.
  if (onDisk) {
    round.push_back({"packed fresh", {TEPIMOLA_PACKED_256MIB}, "/dev/null", "RANDOM.BIN"});
    round.push_back({"reference fresh", reference, "/dev/null", "REFERENCE.BIN"});
  }
  round.push_back({"cp", {kCp, TEPIMOLA_FILE_256MIB, "COPY.BIN"}});
  round.push_back({"cp again", {kCp, TEPIMOLA_FILE_256MIB, "COPY.BIN"}});
  for (auto _ : state) {
    RunRound(state, round, dir, prefix);
  }
  fs::remove_all(dir);
}

// The size of the stub of a packed program: where its text starts, the trailer's first number.
std::uint64_t StubBytes(const char* program) {
  std::ifstream file(program, std::ios::binary);
  file.seekg(-64, std::ios::end);
  std::uint64_t stub = 0;
  for (int i = 0; i < 8; ++i) {
    stub |= std::uint64_t{static_cast<unsigned char>(file.get())} << (8 * i);
  }
  return stub;
}

// The packed program under a limit of address space (prlimit) of its stub and 4, 6, 8, ... MiB,
// up to the first that lets it write its file.
void PackedAddressSpace() {
  const fs::path dir = WorkDirectory() / "limited";
  const std::uint64_t stub = StubBytes(TEPIMOLA_PACKED_256MIB);
  for (std::uint64_t mib = 4; mib <= 128; mib += 2) {
    fs::create_directories(dir);
    const std::string limit = "--as=" + std::to_string(stub + (std::uint64_t{1} << 20) * mib);
    const ChildRun run = RunChild({"/usr/bin/prlimit", limit, TEPIMOLA_PACKED_256MIB}, dir);
    const bool empty = fs::is_empty(dir);
    fs::remove_all(dir);
    if (run.status == 0 && !empty) {
      figures.addressMiB = static_cast<int>(mib);
      return;
    }
    figures.belowIsSeven = figures.belowIsSeven && run.status == 7 && empty;
  }
}

void BM_LargeRunsOnTmpfs(benchmark::State& state) {
  LargeRuns(state, WorkDirectory() / "large", "tmpfs ", false);
  // The packed program's redirected stream, once.
  const fs::path dir = WorkDirectory() / "stream";
  fs::create_directories(dir);
  const std::string stream = (WorkDirectory() / "stream.txt").string();
  (void)RunChild({TEPIMOLA_PACKED_256MIB}, dir, stream);
  std::error_code error;
  figures.packedStreamBytes = fs::file_size(stream, error);
  fs::remove_all(dir);
  fs::remove(stream, error);
  PackedAddressSpace();
}

void BM_LargeRunsOnDisk(benchmark::State& state) {
  LargeRuns(state, TEPIMOLA_DISK_DIRECTORY, "disk ", true);
}

void BM_ShippedRuns(benchmark::State& state) {
  const fs::path dir = WorkDirectory() / "shipped";
  fs::create_directories(dir);
  const std::vector<Command> round = {
      {"shipped", {TEPIMOLA_PROGRAM}},
      {"cp", {kCp, TEPIMOLA_SHIPPED_ZIP, "COPY.BIN"}},
      {"empty", {TEPIMOLA_EMPTY_STATIC_PROGRAM}},
      {"cp again", {kCp, TEPIMOLA_SHIPPED_ZIP, "COPY.BIN"}},
  };
  for (auto _ : state) {
    RunRound(state, round, dir, "");
  }
}

BENCHMARK(BM_DecodeLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeLinesScalar)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeLongLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainGroupKernel)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShippedRuns)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_LargeRunsOnTmpfs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_LargeRunsOnDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

// MB/s of the median round: other work on the machine slows single rounds, not the median.
double Rate(const std::string& name) {
  const double seconds = Median(figures.seconds[name]);
  return seconds > 0 ? figures.bytes[name] / seconds / 1e6 : 0;
}

PairedRatio Paired(const std::string& a, const std::string& b) {
  return PerRound(figures.seconds[a], figures.seconds[b]);
}

void PrintLarge(const std::string& prefix, const char* where, const char* reference,
                const char* goal) {
  const std::string noise = Shown(Paired(prefix + "cp again", prefix + "cp"));
  std::printf(
      "(c) 256 MiB on %s, %zu rounds (noise, cp against cp: %s):\n"
      "    built from source %.3f s, %s %.3f s: ratio %s (goal %s)\n"
      "    packed %.3f s: ratio %s against %s, %s against the built one\n",
      where, figures.seconds[prefix + "built"].size(), noise.c_str(),
      Median(figures.seconds[prefix + "built"]), reference,
      Median(figures.seconds[prefix + "reference"]),
      Shown(Paired(prefix + "built", prefix + "reference")).c_str(), goal,
      Median(figures.seconds[prefix + "packed"]),
      Shown(Paired(prefix + "packed", prefix + "reference again")).c_str(), reference,
      Shown(Paired(prefix + "packed", prefix + "built")).c_str());
}

void PrintFigures() {
  std::printf("\nFigures (medians)\n");
  const std::string fastest(extract::GroupPathName(extract::ActiveGroupPath().path));
  const double decode = Rate("decode");
  const double scalar = Rate("scalar");
  std::printf(
      "(a) decoding in lines of 63 symbols: %.0f MB/s of payload text on the %s path, %.0f MB/s "
      "on the scalar path alone; ratio %.2f (goal 2 or more); in lines of 65,535: %.0f MB/s\n",
      decode, fastest.c_str(), scalar, Ratio(decode, scalar), Rate("decode long"));
  const double copy = Rate("memcpy");
  std::printf("(b) kernels on %.0f MiB of symbols without line ends, memcpy of them %.0f MB/s:\n",
              figures.bytes["memcpy"] / kMiB, copy);
  for (const extract::GroupPath path : extract::BuiltGroupPaths()) {
    if (figures.seconds.count(KernelName(path)) != 0) {
      const double kernel = Rate(KernelName(path));
      std::printf(
          "    %s %.0f MB/s, ratio %.2f%s\n", std::string(GroupPathName(path)).c_str(), kernel,
          Ratio(kernel, copy),
          path == extract::ActiveGroupPath().path ? " (the path taken; goal 0.9 or more)" : "");
    }
  }
  PrintLarge("tmpfs ", "a tmpfs", "cp", "2.0 or less");
  PrintLarge("disk ", "the build tree's disk", "dd bs=4096", "1.5 or less");
  std::printf(
      "    packed, into an existing file: ratio %s against dd bs=4096 into an existing file (goal "
      "1.2 or less)\n"
      "    packed, into a fresh file: %.3f s, dd bs=4096 into a fresh file %.3f s: ratio %s (goal "
      "1.2 or less)\n",
      Shown(Paired("disk packed", "disk reference again")).c_str(),
      Median(figures.seconds["disk packed fresh"]), Median(figures.seconds["disk reference fresh"]),
      Shown(Paired("disk packed fresh", "disk reference fresh")).c_str());
  std::printf("    on the disk, dd bs=4096 against cp: %s\n",
              Shown(Paired("disk reference", "disk cp")).c_str());
  std::error_code error;
  const auto text = static_cast<double>(fs::file_size(TEPIMOLA_PAYLOAD_TEXT_256MIB, error));
  for (const char* program : {"built", "packed"}) {
    const double peak =
        static_cast<double>(std::max(figures.peakKiB[std::string("tmpfs ") + program],
                                     figures.peakKiB[std::string("disk ") + program])) *
        1024;
    if (std::string(program) == "built") {
      std::printf(
          "    peak memory of the built program %.1f MiB for %.1f MiB of payload text (%+.1f MiB, "
          "goal within 8)\n",
          peak / kMiB, text / kMiB, (peak - text) / kMiB);
    } else {
      // The packed program reads its own file a window at a time: its peak is bounded.
      std::printf(
          "    peak memory of the packed program %.1f MiB for %.1f MiB of payload text (goal "
          "under 32 MiB whatever the size)\n",
          peak / kMiB, text / kMiB);
    }
  }
  std::printf(
      "    the packed program's redirected stream: %ju bytes (goal 8 MB or less for 2 GiB)\n",
      figures.packedStreamBytes);
  std::printf(
      "    the packed program writes its file under a limit of address space of its stub and %d "
      "MiB (goal under 64 MiB whatever the size); under each smaller one tried: %s\n",
      figures.addressMiB,
      figures.belowIsSeven ? "error 7, nothing created (goal)"
                           : "NOT error 7 with nothing created");
  std::printf(
      "(d) the shipped payload, %zu rounds (noise, cp against cp: %s): %.0f us; cp of the "
      "same file %.0f us, ratio %s (goal 0.6 or less); an empty static program that creates a file "
      "%.0f us, "
      "ratio %s (goal 1.1 or less)\n",
      figures.seconds["shipped"].size(), Shown(Paired("cp again", "cp")).c_str(),
      Median(figures.seconds["shipped"]) * 1e6, Median(figures.seconds["cp"]) * 1e6,
      Shown(Paired("shipped", "cp")).c_str(), Median(figures.seconds["empty"]) * 1e6,
      Shown(Paired("shipped", "empty")).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return tepimola::bench::RunAndPrintFigures(argc, argv, PrintFigures);
}
