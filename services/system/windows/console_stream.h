#pragma once

// Standard output as a stream when it is a console the screen model cannot use (a window of
// one row): the stream's code page 437 text goes to the console as the characters it stands
// for, so whatever code page the console has, the report reads as it should, and the code page
// is never changed.

namespace tepimola::services {

// The stream number WriteConsoleBytes takes for it (standard_output.h).
inline constexpr int kConsoleCharacters = -1;

}  // namespace tepimola::services
