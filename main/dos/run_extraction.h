#pragma once

// The run on DOS, where no exception is thrown: a failure is reported where it arises and ends
// the run there (services/system/dos/process.h), so the run has no way back to catch it in.

#include "payload/payload.h"

namespace tepimola::extract {
struct Extraction;
}  // namespace tepimola::extract

namespace tepimola::services {
class SystemCalls;
}  // namespace tepimola::services

namespace tepimola::dos {

// What a run decodes: the text built into the program, or the one a packer appended to the
// program's own file.
class PayloadSource {
 public:
  virtual ~PayloadSource() = default;
  // Once the console is made and before the output file is: the payload's constants and
  // output name, with every check that comes before anything is created. Its text may be left
  // empty for DecodeText to read from elsewhere.
  virtual payload::Payload Load(services::SystemCalls& system) = 0;
  // The whole text into the open output file.
  virtual void DecodeText(const payload::Payload& payload, extract::Extraction& run) = 0;
};

// The process taken, the console and the files made, the payload loaded, extracted and
// judged, and the end of the run with its exit status.
[[noreturn]] void RunExtraction(PayloadSource& source, services::SystemCalls& system);

}  // namespace tepimola::dos
