#pragma once

// The packer's command line: options in the GNU manner (getopt_long), then FILE OUTPUT, or
// OUTPUT alone with --text; --check PROGRAM..., --extract PROGRAM [DIRECTORY].

#include <string>
#include <string_view>
#include <vector>

#include "pack/pack_request.h"

namespace tepimola::tools {

enum class PackAction { kPack, kHelp, kVersion, kCheck, kExtract };

struct PackCommand {
  PackAction action = PackAction::kPack;
  PackRequest request;
  // --check: the programs; --extract: the one program.
  std::vector<std::string> programs;
  // --extract: where the carried file goes; "-": standard output.
  std::string directory = ".";
};

// A command line that asks for nothing the packer does: the message, then status 2.
struct UsageError {
  std::string message;
};

PackCommand ParsePackCommand(int argc, char** argv);

std::string PackHelp();
std::string_view PackUsage();

}  // namespace tepimola::tools
