#pragma once

// The packer's options for a Windows program's identity (windows_identity.h): their entries
// for getopt_long, each value checked as it is read, and their lines of --help.

#include <getopt.h>

#include <span>
#include <string_view>

#include "pack/pack_request.h"
#include "pack/windows_resources.h"

namespace tepimola::tools {

// getopt_long's entries of the identity options; their values start at kFirstIdentityOption.
std::span<const option> IdentityOptions();
inline constexpr int kFirstIdentityOption = 512;

// Takes one identity option's value into the request; a value it cannot take throws
// UsageError (pack_options.h). False when `option` is none of them.
bool TakeIdentityOption(int option, std::string_view value, PackRequest& request);

// Identity options go with --target windows alone: else a UsageError.
void CheckIdentityTarget(const PackRequest& request);

// `name` as Windows stores it, which drops the dots and spaces at a name's end: "SETUP.EXE. "
// is SETUP.EXE; empty when nothing else is left.
std::string StoredName(std::string_view name);

// What the version information takes where an option is not given: the name the program
// writes as its product and description, OUTPUT's own (as Windows stores it) as its original
// name. They keep the rules of a given text; one that breaks them is a UsageError naming the
// option to give instead.
void CheckIdentityDefaults(const WindowsIdentity& identity, const ProgramNames& names);

std::string_view IdentityHelp();

}  // namespace tepimola::tools
