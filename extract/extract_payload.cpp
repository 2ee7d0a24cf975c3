/*
 * Brackets the decoding: the file is opened and the expected length set before the first symbol,
 * and the verdict is drawn from the state the decoder leaves. ReportResult therefore belongs after
 * the whole text is decoded.
 */
#include "extract/extract_payload.h"

#include "extract/decode_lines.h"
#include "extract/progress_bar.h"

namespace tepimola::extract {

namespace {

constexpr std::string_view kGood = " :) Ok!";
constexpr std::string_view kBad = " :( Bad!";

}  // namespace

void BeginExtraction(const payload::Payload& payload, Extraction& run) {
  run.files.Open(kOutputFileNumber, payload.outputName, kRecordLength);
  run.state.expectedLength = payload.expectedLength;
  DrawEmptyProgressBar(run);
}

void ExtractPayload(const payload::Payload& payload, Extraction& run) {
  BeginExtraction(payload, run);
  // The text is read in place: the decoder never changes the payload.
  DecodeLines(payload.text, run);
}

bool ReportResult(const payload::Payload& payload, Extraction& run) {
  run.files.CloseAll();
  const bool checksumMatches = run.state.checksum == payload.expectedChecksum;
  // Symbol values that add up to 256 leave the checksum unchanged, so the byte count is compared
  // as well.
  const bool lengthMatches = run.state.bytesWritten == run.state.expectedLength;
  const bool good = checksumMatches && lengthMatches;
  run.console.PrintLine(good ? kGood : kBad);
  return good;
}

}  // namespace tepimola::extract
