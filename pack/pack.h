#pragma once

#include "pack/pack_request.h"

namespace tepimola::tools {

// Writes the packed program: the stub, the payload text of the file (or the ready text as it
// is), then the frame. Every refusal throws PackFailure before OUTPUT is touched.
void Pack(const PackRequest& request);

}  // namespace tepimola::tools
