// The DOS program's entry from start.S, on the program's own stack once the checks have
// passed: the payload built into the program. Arguments are not read: every run does the same
// thing.
#include "extract/decode_lines.h"
#include "main/dos/run_extraction.h"
#include "payload/payload.h"
#include "services/system/dos/system_calls.h"

namespace {

class EmbeddedSource final : public tepimola::dos::PayloadSource {
 public:
  tepimola::payload::Payload Load(tepimola::services::SystemCalls&) override {
    return tepimola::payload::EmbeddedPayload();
  }
  void DecodeText(const tepimola::payload::Payload& payload,
                  tepimola::extract::Extraction& run) override {
    tepimola::extract::DecodeLines(payload.text, run);
  }
};

}  // namespace

extern "C" int tepimola_dos_main() {
  tepimola::services::DosSystemCalls system;
  EmbeddedSource source;
  tepimola::dos::RunExtraction(source, system);
}
