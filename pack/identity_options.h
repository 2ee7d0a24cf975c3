#pragma once

// The packer's options for a Windows program's identity (windows_identity.h): their entries
// for getopt_long, each value checked as it is read, and their lines of --help.

#include <getopt.h>

#include <span>
#include <string_view>

#include "pack/pack_request.h"

namespace tepimola::tools {

// getopt_long's entries of the identity options; their values start at kFirstIdentityOption.
std::span<const option> IdentityOptions();
inline constexpr int kFirstIdentityOption = 512;

// Takes one identity option's value into the request; a value it cannot take throws
// UsageError (pack_options.h). False when `option` is none of them.
bool TakeIdentityOption(int option, std::string_view value, PackRequest& request);

// Identity options go with --target windows alone: else a UsageError.
void CheckIdentityTarget(const PackRequest& request);

std::string_view IdentityHelp();

}  // namespace tepimola::tools
