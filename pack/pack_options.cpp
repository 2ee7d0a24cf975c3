#include "pack/pack_options.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <iterator>
#include <vector>

#include "pack/carried_stubs.h"
#include "pack/identity_options.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

enum LongOnly : int { kLength = 256, kChecksum, kText, kTarget, kCheck, kExtract };

// A decimal number from 0 to `largest`, nothing else.
bool ParseNumber(std::string_view text, std::int64_t largest, std::int64_t& value) {
  const char* const end = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, but does take a minus, hence the test for a
  // negative value. "12x" stops before the end and is refused, as is a number too large for 64
  // bits. With a limit of 255, "256" is refused although `value` has been set by then.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value >= 0 && value <= largest;
}

// An operand that names a file cannot be empty: the system would take "" as no name at all, or
// an open relative to a directory as that directory itself.
void RefuseEmpty(const std::string& operand, std::string_view what, std::string_view hint = "") {
  if (operand.empty()) {
    throw UsageError{"an empty " + std::string(what) + " names nothing" + std::string(hint)};
  }
}

// --check PROGRAM... or --extract PROGRAM [DIRECTORY], which read a program and pack nothing.
PackCommand InspectingCommand(PackCommand command, const std::vector<std::string>& operands,
                              bool packingOptions) {
  const bool check = command.action == PackAction::kCheck;
  if (packingOptions) {
    throw UsageError{std::string(check ? "--check" : "--extract") +
                     " reads a program; --name, --target, --text, --length and --checksum "
                     "are for packing"};
  }
  if (operands.empty()) {
    throw UsageError{check ? "--check needs a PROGRAM" : "--extract needs a PROGRAM"};
  }
  if (!check && operands.size() > 2) {
    throw UsageError{"--extract takes one PROGRAM and a DIRECTORY at most"};
  }
  command.programs.assign(operands.begin(), check ? operands.end() : operands.begin() + 1);
  for (const std::string& program : command.programs) {
    RefuseEmpty(program, "PROGRAM");
  }
  if (!check && operands.size() == 2) {
    RefuseEmpty(operands[1], "DIRECTORY", " (. is the current directory)");
    command.directory = operands[1];
  }
  return command;
}

}  // namespace

std::string_view PackUsage() {
  return "usage: tepimola-pack [--name NAME] [--target SYSTEM] FILE OUTPUT\n"
         "       tepimola-pack [--name NAME] [--target SYSTEM] --text TEXT --length N\n"
         "                     --checksum C OUTPUT\n"
         "       tepimola-pack --target windows [identity options] FILE OUTPUT\n"
         "       tepimola-pack --check PROGRAM...\n"
         "       tepimola-pack --extract PROGRAM [DIRECTORY]\n";
}

std::string PackHelp() {
  std::string targets;
  for (const CarriedStub& stub : CarriedStubs()) {
    targets += "                       " + std::string(stub.target) + ": " +
               std::string(stub.summary) + "\n";
  }
  return std::string(PackUsage()) +
         "\n"
         "Writes OUTPUT, a program that carries FILE and, when started, writes it into the\n"
         "current directory under NAME with a progress bar.\n"
         "\n"
         "  -n, --name NAME    the name the program writes (default: FILE's own name,\n"
         "                     TEPIMOLA.ZIP with --text)\n"
         "      --text TEXT    carry a ready payload text instead of a file, byte for\n"
         "                     byte, with the two constants it is checked against:\n"
         "      --length N     the byte count it decodes to (0 to 2147483647)\n"
         "      --checksum C   the checksum of its symbols (0 to 255)\n"
         "      --target SYSTEM  the system OUTPUT runs on (the first is the default):\n" +
         targets +
         "      --check        check packed programs of any target without running them:\n"
         "                     one line for each, \"intact\" or what is wrong\n"
         "      --extract      write the file a packed program carries, under its name,\n"
         "                     into DIRECTORY (default: .; -: standard output), without\n"
         "                     running it, only when the whole program is intact\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n" +
         std::string(IdentityHelp()) +
         "\n"
         "FILE holds at most 2147483647 bytes (2 GiB - 1). OUTPUT is written as a new file\n"
         "beside it, which takes its name only when complete; - writes to standard output.\n"
         "--extract writes its file the same way.\n"
         "Exit status: 0 when OUTPUT was written (every PROGRAM intact, the file written),\n"
         "1 when something was refused (or damaged), 2 for a wrong command line.\n";
}

namespace {

// The packer's own options, then the identity options (identity_options.h), then the end.
std::vector<option> AllOptions() {
  static const option kOptions[] = {{"name", required_argument, nullptr, 'n'},
                                    {"text", required_argument, nullptr, kText},
                                    {"length", required_argument, nullptr, kLength},
                                    {"checksum", required_argument, nullptr, kChecksum},
                                    {"target", required_argument, nullptr, kTarget},
                                    {"check", no_argument, nullptr, kCheck},
                                    {"extract", no_argument, nullptr, kExtract},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'}};
  std::vector<option> options(std::begin(kOptions), std::end(kOptions));
  options.insert(options.end(), IdentityOptions().begin(), IdentityOptions().end());
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

}  // namespace

PackCommand ParsePackCommand(int argc, char** argv) {
  static const std::vector<option> kOptions = AllOptions();
  PackCommand command;
  PackRequest& request = command.request;
  bool lengthGiven = false;
  bool checksumGiven = false;
  std::int64_t number = 0;
  bool inspecting = false;
  // The refusals are reported here, under the program's own name rather than its path.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":n:hV", kOptions.data(), nullptr);
    if (option == -1) {
      break;
    }
    switch (option) {
      case 'n':
        request.name = optarg;
        break;
      case kText:
        request.readyText = true;
        request.input = optarg;
        break;
      case kLength:
        if (!ParseNumber(optarg, 2147483647, number)) {
          throw UsageError{"--length takes a byte count from 0 to 2147483647, not \"" +
                           Shown(optarg) + "\""};
        }
        request.expectedLength = static_cast<std::int32_t>(number);
        lengthGiven = true;
        break;
      case kChecksum:
        if (!ParseNumber(optarg, 255, number)) {
          throw UsageError{"--checksum takes a number from 0 to 255, not \"" + Shown(optarg) +
                           "\""};
        }
        request.expectedChecksum = static_cast<std::int16_t>(number);
        checksumGiven = true;
        break;
      case kTarget:
        // Checked against the stubs this packer carries when packing.
        request.target = optarg;
        break;
      case kCheck:
      case kExtract:
        if (inspecting &&
            command.action != (option == kCheck ? PackAction::kCheck : PackAction::kExtract)) {
          throw UsageError{"--check and --extract are two forms; give one"};
        }
        inspecting = true;
        command.action = option == kCheck ? PackAction::kCheck : PackAction::kExtract;
        break;
      case 'h':
        command.action = PackAction::kHelp;
        return command;
      case 'V':
        command.action = PackAction::kVersion;
        return command;
      case ':':
        throw UsageError{"option '" + Shown(argv[optind - 1]) + "' needs an argument"};
      default:
        if (optarg != nullptr && TakeIdentityOption(option, optarg, request)) {
          break;
        }
        throw UsageError{"unrecognized option '" +
                         (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                      : Shown(argv[optind - 1])) +
                         "'"};
    }
  }
  CheckIdentityTarget(request);
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (inspecting) {
    return InspectingCommand(
        command, operands,
        request.name || request.readyText || request.target || lengthGiven || checksumGiven);
  }
  if (request.readyText) {
    if (!lengthGiven || !checksumGiven) {
      throw UsageError{"--text needs its two constants, --length and --checksum"};
    }
    if (operands.size() != 1) {
      throw UsageError{"with --text, OUTPUT is the only operand"};
    }
    RefuseEmpty(request.input, "TEXT");
    RefuseEmpty(operands[0], "OUTPUT");
    request.output = operands[0];
    return command;
  }
  if (lengthGiven || checksumGiven) {
    throw UsageError{"--length and --checksum go with --text; a file brings its own"};
  }
  if (operands.size() != 2) {
    throw UsageError{operands.size() < 2 ? "FILE and OUTPUT are needed" : "too many operands"};
  }
  RefuseEmpty(operands[0], "FILE");
  RefuseEmpty(operands[1], "OUTPUT");
  request.input = operands[0];
  request.output = operands[1];
  return command;
}

}  // namespace tepimola::tools
