#pragma once

// The check of a packed program's chunks on several threads at once, so that checking every
// byte of a large program costs a small part of writing its file. For systems with threads;
// a reader without them checks the chunks in order (PayloadInFrame).

#include <string_view>

#include "payload/frame.h"

namespace tepimola::payload {

// As PayloadInFrame, with the chunks checked side by side on up to `threads` threads, the
// calling one among them. A thread that cannot start leaves its share to those that did;
// the answer is the same however many run: the damage of the first chunk that is not whole.
FramedPayload PayloadInFrameOnThreads(std::string_view file, const LeftOutFields& leftOut,
                                      unsigned threads);

// The first chunk of a trusted frame (FindFrame) that does not match its digest, or
// frame.chunks when all do, the chunks checked side by side as PayloadInFrameOnThreads checks
// them.
std::size_t FirstDamagedChunk(const FoundFrame& frame, unsigned threads);

// The threads worth starting for a file of `bytes` on `cores` processors: one for each, up to
// the few that the memory keeps busy, and none beside the calling one for a small file.
unsigned CheckingThreadsFor(std::size_t bytes, unsigned cores);

}  // namespace tepimola::payload
