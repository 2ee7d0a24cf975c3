#pragma once

#include "pack/pack_request.h"
#include "pack/packer_calls.h"

namespace tepimola::tools {

// Writes the packed program: the stub, the payload text of the file (or the ready text as it
// is), then the frame, every call on a file through `calls`. Every refusal throws PackFailure
// with OUTPUT as it was, but one: the directory not synced once the new program has its name.
void Pack(const PackRequest& request, PackerCalls& calls);

}  // namespace tepimola::tools
