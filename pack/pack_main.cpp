// tepimola-pack [--name NAME] FILE OUTPUT
// tepimola-pack [--name NAME] --text TEXT --length N --checksum C OUTPUT
// Writes OUTPUT, an extractor that carries FILE. Prints nothing on success; a refusal is one
// line on standard error and exit status 1, a wrong command line exit status 2.

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "pack/pack.h"
#include "pack/pack_options.h"

#ifndef TEPIMOLA_VERSION
#define TEPIMOLA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace tepimola::tools;
  // A file too large for the file-size limit (ulimit -f), and a reader of standard output that
  // went away, are refusals like any other: the write says so, and the packer tells why.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_IGN);
  try {
    const PackCommand command = ParsePackCommand(argc, argv);
    switch (command.action) {
      case PackAction::kHelp:
        (void)std::fputs(PackHelp().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case PackAction::kVersion:
        (void)std::fputs("tepimola-pack " TEPIMOLA_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case PackAction::kPack:
        Pack(command.request);
        return 0;
    }
  } catch (const UsageError& error) {
    if (!error.message.empty()) {
      (void)std::fprintf(stderr, "tepimola-pack: %s\n", error.message.c_str());
    }
    (void)std::fprintf(stderr, "%.*s", static_cast<int>(PackUsage().size()), PackUsage().data());
    return 2;
  } catch (const PackFailure& failure) {
    (void)std::fprintf(stderr, "tepimola-pack: %s\n", failure.message.c_str());
  } catch (const std::bad_alloc&) {
    (void)std::fputs("tepimola-pack: out of memory\n", stderr);
  } catch (const std::exception& error) {
    // Whatever else the system refused (a thread, a lock): one line, never an abort.
    (void)std::fprintf(stderr, "tepimola-pack: %s\n", error.what());
  }
  return 1;
}
