// The entry of the DOS program without a payload of its own, from start.S once the checks have
// passed: the packer appends one to its file, and every run reads it from there in pieces.
#include <string_view>

#include "extract/text_in_pieces.h"
#include "main/dos/run_extraction.h"
#include "services/system/dos/carried_payload.h"
#include "services/system/dos/process.h"
#include "services/system/dos/system_calls.h"

namespace {

class CarriedSource final : public tepimola::dos::PayloadSource {
 public:
  // The program's own file checked whole. Damage found ends the run right there with error 5's
  // line and status 5: nothing but the process's handlers is in place yet.
  void Check(tepimola::services::SystemCalls& system) { payload_ = carried_.Load(system); }
  tepimola::payload::Payload Load(tepimola::services::SystemCalls&) override { return payload_; }
  void DecodeText(const tepimola::payload::Payload&, tepimola::extract::Extraction& run) override {
    tepimola::extract::TextInPieces text(run);
    for (std::string_view piece = carried_.NextTextPiece(); !piece.empty();
         piece = carried_.NextTextPiece()) {
      text.Decode(piece);
    }
    text.End();
  }

 private:
  tepimola::services::dos::CarriedPayload carried_;
  tepimola::payload::Payload payload_{};
};

}  // namespace

// The check runs before the console, the output file and the key prompt are made, so that as
// little as can be runs before it; the break and critical-error handlers come first, since
// reading the file may meet either.
extern "C" int tepimola_dos_main() {
  tepimola::services::DosSystemCalls system;
  tepimola::services::dos::TakeProcess(system);
  CarriedSource source;
  source.Check(system);
  tepimola::dos::RunExtraction(source, system);
}
