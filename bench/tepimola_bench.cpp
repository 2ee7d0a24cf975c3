// The program's benchmarks. Prints Google Benchmark's table, then the figures it is judged by:
//   (a) decoding throughput against GNU base64 -d on text of the same size, as a ratio;
//   (b) a whole run on the shipped payload against cp of the same file, as a ratio of medians;
//   (c) a whole run on a 256 MiB payload: time, peak memory, time per MiB against 1 MiB.
// Files go to a tmpfs (/dev/shm) so the disk does not time itself.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "extract/decode_line.h"
#include "payload/payload.h"
#include "services/file/output_file.h"
#include "services/system/system_calls.h"
#include "tools/payload_encoder.h"

namespace {

using namespace tepimola;
namespace fs = std::filesystem;

constexpr std::size_t kDecodeBytes = std::size_t{64} << 20;  // decoded bytes per decode round
constexpr double kMiB = 1024.0 * 1024.0;

// The decoder's sink: a real output file whose writes are dropped, so only decoding is timed.
class DiscardingSystemCalls final : public services::PosixSystemCalls {
 public:
  ssize_t Write(int, const void*, std::size_t size) override { return static_cast<ssize_t>(size); }
};

class SilentConsole final : public services::ConsoleOut {
 public:
  void Print(std::string_view) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view) override {}
  void Restore() override {}
};

fs::path WorkDirectory() {
  static const fs::path dir = [] {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tepimola-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return fs::path(pattern);
  }();
  return dir;
}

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

// Payload text of random bytes in lines of 63 symbols, as the payload maker writes it.
const std::string& DecodeText() {
  static const std::string text = [] {
    const std::vector<unsigned char> data = RandomBytes(kDecodeBytes, 1);
    return tools::SplitIntoLines(tools::EncodeSymbols(data));
  }();
  return text;
}

// Base64 text, wrapped at 76 like GNU base64, of about the size of the payload text.
const fs::path& Base64File() {
  static const fs::path path = [] {
    const std::size_t textSize = DecodeText().size();
    const std::vector<unsigned char> data = RandomBytes(textSize / 77 * 76 / 4 * 3, 2);
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(textSize + 80);
    std::size_t column = 0;
    for (std::size_t i = 0; i + 2 < data.size(); i += 3) {
      const unsigned word = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | data[i + 2];
      for (int shift = 18; shift >= 0; shift -= 6) {
        text += kDigits[(word >> shift) & 63];
      }
      column += 4;
      if (column == 76) {
        text += '\n';
        column = 0;
      }
    }
    text += '\n';
    const fs::path file = WorkDirectory() / "base64.txt";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }();
  return path;
}

struct ChildRun {
  double seconds = 0;
  long peakKiB = 0;  // the child's peak resident set, from wait4
  int status = -1;
};

// Runs argv in `directory`, standard input and output on /dev/null. Spawned without copying
// this process's memory, so the start of the child is not the size of the benchmark.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& directory) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  int wstatus = 0;
  struct rusage usage {};
  wait4(child, &wstatus, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) {
    return 0;
  }
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// What the figures at the end are made of, filled in by the benchmarks.
struct Figures {
  std::map<std::string, std::vector<double>> seconds;  // each round's seconds by benchmark
  std::map<std::string, double> bytes;                 // text bytes of one round
  std::vector<double> shippedRun, copyRun;
  std::map<int, std::vector<double>> runSeconds;  // whole runs by payload MiB
  std::map<int, long> runPeakKiB;
};
Figures figures;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DecodeAll(benchmark::State& state, const std::string& name,
               void (*decode)(std::string_view, extract::Extraction&)) {
  const std::string& text = DecodeText();
  DiscardingSystemCalls system;
  SilentConsole console;
  const std::string file = (WorkDirectory() / "DECODED.BIN").string();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    services::OutputFile files(system);
    extract::Extraction run{{}, files, console};
    run.state.expectedLength = static_cast<std::int32_t>(kDecodeBytes);
    files.Open(extract::kOutputFileNumber, file, extract::kRecordLength);
    payload::ForEachLine(text, [&](std::string_view line) { decode(line, run); });
    files.CloseAll();
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    figures.seconds[name].push_back(seconds);
    figures.bytes[name] = static_cast<double>(text.size());
    if (run.state.bytesWritten != static_cast<std::int32_t>(kDecodeBytes)) {
      state.SkipWithError("decoded the wrong byte count");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_DecodeLine(benchmark::State& state) { DecodeAll(state, "decode", extract::DecodeLine); }
void BM_DecodeLineExact(benchmark::State& state) {
  DecodeAll(state, "exact", extract::DecodeLineExact);
}

void BM_Base64Decode(benchmark::State& state) {
  const fs::path& file = Base64File();
  const auto size = static_cast<double>(fs::file_size(file));
  for (auto _ : state) {
    const ChildRun run = RunChild({"/usr/bin/base64", "-d", file.string()}, WorkDirectory());
    if (run.status != 0) {
      state.SkipWithError("base64 -d failed");
    }
    state.SetIterationTime(run.seconds);
    figures.seconds["base64"].push_back(run.seconds);
    figures.bytes["base64"] = size;
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(size)));
}

// The program and cp of the same file, one after the other in every round, so both see the
// same machine.
void BM_ShippedRunAndCopy(benchmark::State& state) {
  const fs::path dir = WorkDirectory() / "shipped";
  fs::create_directories(dir);
  for (auto _ : state) {
    const ChildRun run = RunChild({TEPIMOLA_PROGRAM}, dir);
    const ChildRun copy = RunChild({"/bin/cp", TEPIMOLA_SHIPPED_ZIP, "COPY.ZIP"}, dir);
    if (run.status != 0 || copy.status != 0) {
      state.SkipWithError("the program or cp failed");
    }
    state.SetIterationTime(run.seconds);
    figures.shippedRun.push_back(run.seconds);
    figures.copyRun.push_back(copy.seconds);
  }
}

template <int kMiB>
void BM_WholeRun(benchmark::State& state) {
  const fs::path dir = WorkDirectory() / ("run" + std::to_string(kMiB));
  fs::create_directories(dir);
  const char* const program = kMiB == 1    ? TEPIMOLA_PROGRAM_1MIB
                              : kMiB == 16 ? TEPIMOLA_PROGRAM_16MIB
                                           : TEPIMOLA_PROGRAM_256MIB;
  for (auto _ : state) {
    const ChildRun run = RunChild({program}, dir);
    if (run.status != 0) {
      state.SkipWithError("the program did not say Ok");
    }
    state.SetIterationTime(run.seconds);
    figures.runSeconds[kMiB].push_back(run.seconds);
    figures.runPeakKiB[kMiB] = std::max(figures.runPeakKiB[kMiB], run.peakKiB);
  }
}

BENCHMARK(BM_DecodeLine)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeLineExact)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Base64Decode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_ShippedRunAndCopy)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_WholeRun<1>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_WholeRun<16>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WholeRun<256>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// MB/s of the median round: other work on the machine slows single rounds, not the median.
double Rate(const std::string& name) {
  const double seconds = Median(figures.seconds[name]);
  return seconds > 0 ? figures.bytes[name] / seconds / 1e6 : 0;
}

void PrintFigures() {
  std::printf("\nFigures\n");
  const double decode = Rate("decode");
  const double base64 = Rate("base64");
  std::printf(
      "(a) decoding, median round: %.0f MB/s of payload text (exact path alone %.0f MB/s); "
      "base64 -d %.0f MB/s of text of the same size; ratio %.2f (goal 3 or more)\n",
      decode, Rate("exact"), base64, base64 > 0 ? decode / base64 : 0);
  const double run = Median(figures.shippedRun);
  const double copy = Median(figures.copyRun);
  std::printf(
      "(b) whole run on the shipped payload: median %.0f us over %zu runs; cp of the "
      "same file: median %.0f us; ratio %.2f (goal 1.0 or less)\n",
      run * 1e6, figures.shippedRun.size(), copy * 1e6, copy > 0 ? run / copy : 0);
  const double small = Median(figures.runSeconds[1]);
  const double large = Median(figures.runSeconds[256]);
  std::error_code error;
  const auto text = static_cast<double>(fs::file_size(TEPIMOLA_PAYLOAD_TEXT_256MIB, error));
  const double peak = static_cast<double>(figures.runPeakKiB[256]) * 1024;
  std::printf(
      "(c) whole run on 256 MiB: median %.3f s, peak memory %.1f MiB for %.1f MiB of "
      "payload text (%+.1f MiB, goal within 8); time per MiB %.2f ms against %.2f ms at "
      "1 MiB (ratio %.2f, goal flat); less the start-up (the shipped run's median) %.2f ms "
      "against %.2f ms (ratio %.2f)\n",
      large, peak / kMiB, text / kMiB, (peak - text) / kMiB, large / 256 * 1e3, small * 1e3,
      small > 0 ? large / 256 / small : 0, (large - run) / 256 * 1e3, (small - run) * 1e3,
      small > run ? (large - run) / 256 / (small - run) : 0);
  const double middle = Median(figures.runSeconds[16]);
  std::printf(
      "    time per MiB at 1, 16 and 256 MiB: %.2f, %.2f and %.2f ms; less the start-up "
      "%.2f, %.2f and %.2f ms\n",
      small * 1e3, middle / 16 * 1e3, large / 256 * 1e3, (small - run) * 1e3,
      (middle - run) / 16 * 1e3, (large - run) / 256 * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintFigures();
  std::error_code ignored;
  fs::remove_all(WorkDirectory(), ignored);
  return 0;
}
