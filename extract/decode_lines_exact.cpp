// DecodeLines for a processor whose program, data and stack share one 64 KB segment: each line
// by the exact steps, with no batch to stage and no tables. The same bytes, writes, states,
// redraws and faults as the batched decoder, since those are defined by the exact steps.

#include "extract/decode_line.h"
#include "extract/decode_lines.h"
#include "payload/payload.h"

namespace tepimola::extract {

void DecodeLines(std::string_view text, Extraction& run) {
  payload::ForEachLine(text, [&run](std::string_view line) { DecodeLineExact(line, run); });
}

}  // namespace tepimola::extract
