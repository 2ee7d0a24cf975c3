#include "extract/decode_lines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "extract/group_paths.h"
#include "extract/progress_bar.h"
#include "payload/format.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"

namespace tepimola::extract {

namespace {

using payload::kBase;
using payload::kGroupBytes;
using payload::kGroupSymbols;
using payload::kPrefixOffset;
using payload::SymbolValue;

// A batch stays in the first-level cache; its line ends bound a text of empty lines.
constexpr std::size_t kBatchSymbols = 8192;
constexpr std::size_t kBatchLines = 512;
// Room past the batch's symbols, so that the stager may run a vector past a line's end.
constexpr std::size_t kStageSlack = 64;
constexpr std::size_t kNoFault = SIZE_MAX;

// The state after a line, for its replay.
struct LineEnd {
  std::size_t symbols;     // the batch's symbols before the line end
  std::uint32_t valueSum;  // the run's symbol values so far; the low 8 bits are the checksum
  std::size_t bytes;       // the batch's bytes before the line end
  std::int16_t tritRegister;
};

struct Batch {
  std::array<unsigned char, kBatchSymbols + kStageSlack> symbols;
  std::array<unsigned char, kBatchSymbols> bytes;  // a data symbol gives at most one byte
  std::array<LineEnd, kBatchLines> lineEnds;
  std::array<std::uint32_t, kBatchLines> lineFeeds;  // offsets from where the batch starts
  std::size_t symbolCount = 0;
  std::size_t lineCount = 0;
  std::uint32_t valueSum = 0;  // the run's symbol values up to the batch's last symbol
};

// The process's one batch, about 35 KiB: in static storage, since on the stack it would be
// more than a small stack holds (`ulimit -s 16`), and on the heap it would be one more
// allocation that could fail after the output file is created. One run decodes one text at a
// time, on one thread.
constinit Batch theBatch{};

// Appends text[start, start + length) to the batch's symbols; what the stager reads and writes
// past them is within the text and the slack.
void Stage(std::string_view text, std::size_t start, std::size_t length,
           const GroupPathKernels& path, Batch& batch) {
  const std::size_t size = std::min(text.size() - start, length + kStageSlack);
  batch.valueSum += path.stageSymbols(text.data() + start, length, size,
                                      batch.symbols.data() + batch.symbolCount);
  batch.symbolCount += length;
}

// Gathers the symbols of text[position, ...) until the batch is full or the text ends, noting
// each line end on the way; returns the position after them. The line feeds come first, so
// every line is staged from where it is known to start.
std::size_t Gather(std::string_view text, std::size_t position, const GroupPathKernels& path,
                   Batch& batch) {
  batch.symbolCount = 0;
  batch.lineCount = 0;
  // Every '\n' that a batch can take lies in its next kBatchSymbols + kBatchLines characters.
  const std::size_t region = std::min(text.size() - position, kBatchSymbols + kBatchLines);
  const std::size_t feeds =
      path.findLineFeeds(text.data() + position, region, batch.lineFeeds.data(), kBatchLines);
  std::size_t start = position;
  for (std::size_t feed = 0; feed < feeds; ++feed) {
    const std::size_t end = position + batch.lineFeeds[feed];
    const std::size_t length = end - start;
    if (length > kBatchSymbols - batch.symbolCount) {
      break;
    }
    Stage(text, start, length, path, batch);
    batch.lineEnds[batch.lineCount++] = {batch.symbolCount, batch.valueSum, 0, 0};
    start = end + 1;
  }
  // The rest of the batch takes what fits of the line that did not, or of the text's last
  // line, which ends with the text; no '\n' lies in between.
  if (batch.lineCount < kBatchLines && start < text.size()) {
    const std::size_t room = std::min(kBatchSymbols - batch.symbolCount, text.size() - start);
    Stage(text, start, room, path, batch);
    start += room;
    if (start == text.size()) {
      batch.lineEnds[batch.lineCount++] = {batch.symbolCount, batch.valueSum, 0, 0};
    }
  }
  return start;
}

// Why the exact steps stopped before a symbol.
enum class Fault : std::uint8_t {
  kNone,
  kByteOutOfRange,
  kByteCountLimit,  // its byte would be one more than the run may write
};

struct Decoded {
  std::size_t byteCount;
  std::size_t linesEnded;  // the line ends before the fault, if any
  std::size_t fault;       // the symbol the decoding stopped before, or kNoFault
  std::int16_t tritRegister;
  Fault why = Fault::kNone;
};

// Where the decoding of a batch stands: its next symbol, the bytes so far and the register.
struct Cursor {
  std::size_t position = 0;
  std::size_t byteCount = 0;
  int tritRegister = 0;
};

// The register of a plain group whose prefix is `code`, after its first `symbols` symbols (1
// to 4): prefix + 243, divided by 3 for each data symbol. A line end falls in most groups, so
// the divisions are by constants.
std::int16_t PlainGroupRegister(unsigned char code, std::size_t symbols) {
  constexpr int kTwoTrits = kTritRadix * kTritRadix;
  constexpr int kThreeTrits = kTwoTrits * kTritRadix;
  const int start = SymbolValue(code) + kPrefixOffset;
  switch (symbols) {
    case 1:
      return static_cast<std::int16_t>(start);
    case 2:
      return static_cast<std::int16_t>(start / kTritRadix);
    case 3:
      return static_cast<std::int16_t>(start / kTwoTrits);
    default:
      return static_cast<std::int16_t>(start / kThreeTrits);
  }
}

// The line-end bookkeeping: fills in the bytes and register of the batch's line ends from
// `line` on that `at` has reached, and, when `groups` plain groups are decoded from `at`, of
// those that fall inside them, worked out from where they fall. Returns the first line end
// still open.
std::size_t NoteLineEnds(Batch& batch, std::size_t line, const Cursor& at, std::size_t groups) {
  for (; line < batch.lineCount && batch.lineEnds[line].symbols <= at.position; ++line) {
    batch.lineEnds[line].bytes = at.byteCount;
    batch.lineEnds[line].tritRegister = static_cast<std::int16_t>(at.tritRegister);
  }
  const std::size_t end = at.position + groups * kGroupSymbols;
  for (; line < batch.lineCount && batch.lineEnds[line].symbols < end; ++line) {
    const std::size_t into = batch.lineEnds[line].symbols - at.position;
    const std::size_t group = into / kGroupSymbols;
    const std::size_t symbol = into % kGroupSymbols;
    const std::size_t groupStart = at.position + group * kGroupSymbols;
    batch.lineEnds[line].bytes =
        at.byteCount + group * kGroupBytes + (symbol == 0 ? 0 : symbol - 1);
    batch.lineEnds[line].tritRegister = symbol == 0
                                            ? kRegisterAfterPlainGroup
                                            : PlainGroupRegister(batch.symbols[groupStart], symbol);
  }
  return line;
}

// One symbol by the rules, as DecodeLineExact takes it, with room for `byteRoom` bytes in all;
// at a fault nothing is changed.
Fault ExactStep(Batch& batch, Cursor& at, std::size_t byteRoom) {
  const int value = SymbolValue(batch.symbols[at.position]);
  if (AwaitsPrefix(at.tritRegister)) {
    at.tritRegister = value + kPrefixOffset;
  } else {
    const int byte = value + kBase * (at.tritRegister % kTritRadix);
    if (byte < 0 || byte > 255) {
      return Fault::kByteOutOfRange;
    }
    if (at.byteCount == byteRoom) {
      return Fault::kByteCountLimit;
    }
    batch.bytes[at.byteCount++] = static_cast<unsigned char>(byte);
    at.tritRegister /= kTritRadix;
  }
  ++at.position;
  return Fault::kNone;
}

// Decodes the batch's symbols into its bytes, from the register the last batch left, and
// fills in the bytes and register at each line end. Plain groups go to the path's decoder,
// every other symbol by the rules; stops before a byte out of range or past `byteRoom` bytes
// (what the run may still write, or more than the batch can hold).
Decoded DecodeBatch(Batch& batch, std::int16_t tritRegister, std::size_t byteRoom,
                    PlainGroupDecoder decodePlainGroups) {
  Cursor at{0, 0, tritRegister};
  std::size_t line = 0;
  for (;;) {
    line = NoteLineEnds(batch, line, at, 0);
    if (at.position == batch.symbolCount) {
      return {at.byteCount, line, kNoFault, static_cast<std::int16_t>(at.tritRegister)};
    }
    const std::size_t wholeGroups = std::min((batch.symbolCount - at.position) / kGroupSymbols,
                                             (byteRoom - at.byteCount) / kGroupBytes);
    const std::size_t groups =
        AwaitsPrefix(at.tritRegister) && wholeGroups > 0
            ? decodePlainGroups(batch.symbols.data() + at.position, wholeGroups,
                                batch.bytes.data() + at.byteCount)
            : 0;
    if (groups > 0) {
      line = NoteLineEnds(batch, line, at, groups);
      at.position += groups * kGroupSymbols;
      at.byteCount += groups * kGroupBytes;
      at.tritRegister = kRegisterAfterPlainGroup;
    } else if (const Fault why = ExactStep(batch, at, byteRoom); why != Fault::kNone) {
      return {at.byteCount, line, at.position, static_cast<std::int16_t>(at.tritRegister), why};
    }
  }
}

// Appends the batch's bytes from `appended` up to `upTo`.
void AppendUpTo(const Batch& batch, std::size_t& appended, std::size_t upTo, Extraction& run) {
  if (upTo > appended) {
    run.files.AppendBytes(kOutputFileNumber, batch.bytes.data() + appended, upTo - appended);
    appended = upTo;
  }
}

std::int16_t Checksum(std::uint32_t valueSum) { return static_cast<std::int16_t>(valueSum & 255); }

// Each line's bytes, its state and its redraw in turn, then the bytes of a line the batch
// ends in; a fault last, with the state before the faulty symbol.
void Replay(const Batch& batch, const Decoded& decoded, std::uint32_t startSum, ProgressBar& bar,
            Extraction& run) {
  DecoderState& state = run.state;
  const std::int32_t bytesBefore = state.bytesWritten;
  std::size_t appended = 0;
  for (std::size_t line = 0; line < decoded.linesEnded; ++line) {
    const LineEnd& end = batch.lineEnds[line];
    AppendUpTo(batch, appended, end.bytes, run);
    state.tritRegister = end.tritRegister;
    state.checksum = Checksum(end.valueSum);
    state.bytesWritten = bytesBefore + static_cast<std::int32_t>(end.bytes);
    bar.Redraw(run);
  }
  AppendUpTo(batch, appended, decoded.byteCount, run);
  state.tritRegister = decoded.tritRegister;
  state.bytesWritten = bytesBefore + static_cast<std::int32_t>(decoded.byteCount);
  if (decoded.fault == kNoFault) {
    state.checksum = Checksum(batch.valueSum);
    return;
  }
  const LineEnd* const last =
      decoded.linesEnded > 0 ? &batch.lineEnds[decoded.linesEnded - 1] : nullptr;
  std::uint32_t sum = last != nullptr ? last->valueSum : startSum;
  for (std::size_t i = last != nullptr ? last->symbols : 0; i < decoded.fault; ++i) {
    sum += static_cast<std::uint32_t>(SymbolValue(batch.symbols[i]));
  }
  state.checksum = Checksum(sum);
  services::Fail(services::kIllegalFunctionCall, decoded.why == Fault::kByteCountLimit
                                                     ? services::sites::kDecodedByteCountLimit
                                                     : services::sites::kDecodedByteOutOfRange);
}

}  // namespace

void DecodeLines(std::string_view text, Extraction& run) {
  if (text.empty()) {
    return;
  }
  const GroupPathKernels& path = ActiveGroupPath();
  ProgressBar bar(run.state.expectedLength);
  Batch& batch = theBatch;
  std::size_t position = 0;
  while (position < text.size()) {
    const auto startSum = static_cast<std::uint32_t>(run.state.checksum);
    batch.valueSum = startSum;
    position = Gather(text, position, path, batch);
    // The batch holds at most kBatchSymbols bytes; only near the end of what a run may write
    // is the room smaller.
    const auto byteRoom = std::min(
        kBatchSymbols, static_cast<std::size_t>(kMostBytesWritten - run.state.bytesWritten));
    const Decoded decoded =
        DecodeBatch(batch, run.state.tritRegister, byteRoom, path.decodePlainGroups);
    Replay(batch, decoded, startSum, bar, run);
  }
}

}  // namespace tepimola::extract
