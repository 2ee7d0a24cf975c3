#pragma once

// tepimola-pack --extract PROGRAM [DIRECTORY]: the file a packed program of any target carries,
// written without running it, byte for byte as the program itself writes it.

#include <string>

#include "pack/packer_calls.h"

namespace tepimola::tools {

// Checks PROGRAM whole as --check does, takes its carried name only if the name rules of its
// target take it (output_name_rules.h), decodes its text with the program's own
// decoder and writes the file under that name into `directory` as the packer writes OUTPUT
// ("-": to standard output). A damaged program, a refused name or destination, and a text whose
// length or checksum is not what its constants say throw PackFailure with nothing written.
void ExtractProgram(const std::string& program, const std::string& directory, PackerCalls& calls);

}  // namespace tepimola::tools
