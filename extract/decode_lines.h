#pragma once

#include <string_view>

#include "extract/extraction.h"

namespace tepimola::extract {

// Decodes every line of a payload text (the lines payload::ForEachLine gives) into the output
// file, redrawing the progress bar after each. The symbols of many lines are gathered without
// their line ends and decoded as one stream by the active group path (group_paths.h), so a
// group that a line end splits is decoded whole like any other; then each line's bytes are
// appended and the bar redrawn in turn. The file's bytes and writes, the state and the redraw
// after every line, and error 5 with the bytes before it (for a byte out of range, or for one
// that would pass kMostBytesWritten), are those of DecodeLineExact on each line.
// The batches are staged in storage of the process's own, not on the stack: one decoding at a
// time in a process.
// REQUIRES: the output file is open and state.expectedLength is set (above 0 for a text that
// is not empty).
void DecodeLines(std::string_view text, Extraction& run);

}  // namespace tepimola::extract
