// The entry of the DOS program without a payload of its own, from start.S once the checks have
// passed: the packer appends one to its file, and every run reads it from there in pieces.
#include <string_view>

#include "extract/text_in_pieces.h"
#include "main/dos/run_extraction.h"
#include "services/system/dos/carried_payload.h"
#include "services/system/dos/system_calls.h"

namespace {

class CarriedSource final : public tepimola::dos::PayloadSource {
 public:
  tepimola::payload::Payload Load(tepimola::services::SystemCalls& system) override {
    return carried_.Load(system);
  }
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
};

}  // namespace

extern "C" int tepimola_dos_main() {
  tepimola::services::DosSystemCalls system;
  CarriedSource source;
  tepimola::dos::RunExtraction(source, system);
}
