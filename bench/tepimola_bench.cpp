// The program's benchmarks. Prints Google Benchmark's table, then the figures it is judged by,
// each a ratio of medians measured in this one run:
//   (a) decoding in the program's setting (lines of 63 symbols, a real output file whose writes
//       are dropped) on the fastest path against the scalar path alone, on the same text;
//   (b) the fastest path's kernel on the symbols without line ends against memcpy of them;
//   (c) a whole run on a 256 MiB payload against cp of the same file, and its peak memory
//       against the size of its payload text;
//   (d) a whole run on the shipped payload against cp of the same file.
// Files go to a tmpfs (/dev/shm) so the disk does not time itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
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
using bench::Median;
using bench::Ratio;
using bench::RunChild;
using bench::WorkDirectory;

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

// What the figures at the end are made of, filled in by the benchmarks.
struct Figures {
  std::map<std::string, std::vector<double>> seconds;  // each round's seconds by benchmark
  std::map<std::string, double> bytes;                 // text bytes of one round
  std::vector<double> shippedRun, shippedCopy, largeRun, largeCopy;
  long largePeakKiB = 0;
};
Figures figures;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DecodeAll(benchmark::State& state, const std::string& name, extract::GroupPath path) {
  const std::string& text = DecodeText();
  DiscardingSystemCalls system;
  SilentConsole console;
  const std::string file = (WorkDirectory() / "DECODED.BIN").string();
  const extract::GroupPath fastest = extract::ActiveGroupPath().path;
  extract::UseGroupPath(path);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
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
  DecodeAll(state, "decode", extract::ActiveGroupPath().path);
}
void BM_DecodeLinesScalar(benchmark::State& state) {
  DecodeAll(state, "scalar", extract::GroupPath::kScalar);
}

// The symbols without line ends, as the kernel takes them from the staged lines.
const std::string& StreamText() {
  static const std::string text = tools::EncodeSymbols(RandomBytes(kDecodeBytes, 1));
  return text;
}

void BM_PlainGroupKernel(benchmark::State& state) {
  const std::string& text = StreamText();
  std::vector<unsigned char> bytes(text.size() / 5 * 4);
  const extract::PlainGroupDecoder decode = extract::ActiveGroupPath().decodePlainGroups;
  const auto* const symbols = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t groups = decode(symbols, text.size() / 5, bytes.data());
    benchmark::DoNotOptimize(bytes.data());
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    figures.seconds["kernel"].push_back(seconds);
    figures.bytes["kernel"] = static_cast<double>(text.size());
    if (groups != text.size() / 5) {
      state.SkipWithError("the kernel stopped early");
    }
  }
  state.SetLabel(std::string(extract::GroupPathName(extract::ActiveGroupPath().path)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = StreamText();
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

// The program and cp of the same file, one after the other in every round, so both see the
// same machine; each replaces what it wrote the round before.
void RunAndCopy(benchmark::State& state, const char* program, const char* file,
                const std::string& directory, std::vector<double>& runs,
                std::vector<double>& copies, long* peakKiB) {
  const fs::path dir = WorkDirectory() / directory;
  fs::create_directories(dir);
  for (auto _ : state) {
    const ChildRun run = RunChild({program}, dir);
    const ChildRun copy = RunChild({"/bin/cp", file, "COPY.BIN"}, dir);
    if (run.status != 0 || copy.status != 0) {
      state.SkipWithError("the program or cp failed");
    }
    state.SetIterationTime(run.seconds);
    runs.push_back(run.seconds);
    copies.push_back(copy.seconds);
    if (peakKiB != nullptr) {
      *peakKiB = std::max(*peakKiB, run.peakKiB);
    }
  }
}

void BM_ShippedRunAndCopy(benchmark::State& state) {
  RunAndCopy(state, TEPIMOLA_PROGRAM, TEPIMOLA_SHIPPED_ZIP, "shipped", figures.shippedRun,
             figures.shippedCopy, nullptr);
}

void BM_LargeRunAndCopy(benchmark::State& state) {
  RunAndCopy(state, TEPIMOLA_PROGRAM_256MIB, TEPIMOLA_FILE_256MIB, "large", figures.largeRun,
             figures.largeCopy, &figures.largePeakKiB);
}

BENCHMARK(BM_DecodeLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeLinesScalar)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainGroupKernel)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShippedRunAndCopy)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_LargeRunAndCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// MB/s of the median round: other work on the machine slows single rounds, not the median.
double Rate(const std::string& name) {
  const double seconds = Median(figures.seconds[name]);
  return seconds > 0 ? figures.bytes[name] / seconds / 1e6 : 0;
}

void PrintFigures() {
  std::printf("\nFigures (medians)\n");
  const double decode = Rate("decode");
  const double scalar = Rate("scalar");
  std::printf(
      "(a) decoding in lines of 63 symbols: %.0f MB/s of payload text on the %s path, %.0f MB/s "
      "on the scalar path alone; ratio %.2f (goal 2 or more)\n",
      decode, std::string(extract::GroupPathName(extract::ActiveGroupPath().path)).c_str(), scalar,
      Ratio(decode, scalar));
  const double kernel = Rate("kernel");
  const double copy = Rate("memcpy");
  std::printf(
      "(b) the %s kernel on %.0f MiB of symbols without line ends: %.0f MB/s; memcpy of them "
      "%.0f MB/s; ratio %.2f (goal 0.33 or more)\n",
      std::string(extract::GroupPathName(extract::ActiveGroupPath().path)).c_str(),
      figures.bytes["kernel"] / kMiB, kernel, copy, Ratio(kernel, copy));
  const double largeRun = Median(figures.largeRun);
  const double largeCopy = Median(figures.largeCopy);
  std::error_code error;
  const auto text = static_cast<double>(fs::file_size(TEPIMOLA_PAYLOAD_TEXT_256MIB, error));
  const double peak = static_cast<double>(figures.largePeakKiB) * 1024;
  std::printf(
      "(c) whole run on 256 MiB: %.3f s over %zu runs; cp of the same file %.3f s; ratio %.2f "
      "(goal 2.5 or less); peak memory %.1f MiB for %.1f MiB of payload text (%+.1f MiB, goal "
      "within 8)\n",
      largeRun, figures.largeRun.size(), largeCopy, Ratio(largeRun, largeCopy), peak / kMiB,
      text / kMiB, (peak - text) / kMiB);
  const double shippedRun = Median(figures.shippedRun);
  const double shippedCopy = Median(figures.shippedCopy);
  std::printf(
      "(d) whole run on the shipped payload: %.0f us over %zu runs; cp of the same file %.0f us; "
      "ratio %.2f (goal 0.6 or less)\n",
      shippedRun * 1e6, figures.shippedRun.size(), shippedCopy * 1e6,
      Ratio(shippedRun, shippedCopy));
}

}  // namespace

int main(int argc, char** argv) {
  return tepimola::bench::RunAndPrintFigures(argc, argv, PrintFigures);
}
