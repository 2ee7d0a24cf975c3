#pragma once

// The payload of a packed program: the text and frame the packer appended to the program's own
// file (payload/PACKED.md). On POSIX systems the file is found through /proc/self/exe, so it
// is found however the program was started, renamed, moved or linked to; where /proc is not
// mounted the open fails with ENOENT (error 76). On Windows it is the module's own file
// (services/system/windows/carried_payload.cpp).

#include "payload/payload.h"

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

// Maps the program's own file and checks every byte of it, its frame and text included. A file
// found damaged (cut short, a byte changed anywhere) is reported as error 5 at the site of what
// was found and the process ended there (ReportAndEndNow, services/system/process.h); a refusal
// of the system raises the number its errno means. Nothing is created or changed. The mapping
// lasts for the rest of the run.
payload::Payload CarriedPayload(SystemCalls& system);

}  // namespace tepimola::services
