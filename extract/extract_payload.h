#pragma once

#include "extract/extraction.h"
#include "payload/payload.h"

namespace tepimola::extract {

// Opens the output file under the payload's output name, draws the empty bar and decodes every
// line of the payload into the file, in order. Leaves the file open.
void ExtractPayload(const payload::Payload& payload, Extraction& run);

// The start of ExtractPayload, for a text decoded from elsewhere (text_in_pieces.h): opens the
// output file, sets the expected length and draws the empty bar. payload.text is not read.
void BeginExtraction(const payload::Payload& payload, Extraction& run);

// Closes all files and prints the verdict behind the bar. Returns whether it was good: the
// checksum and the byte count both as the payload expects.
bool ReportResult(const payload::Payload& payload, Extraction& run);

}  // namespace tepimola::extract
