// tepimola-pack [--name NAME] [--target SYSTEM] FILE OUTPUT
// tepimola-pack [--name NAME] [--target SYSTEM] --text TEXT --length N --checksum C OUTPUT
// Writes OUTPUT, an extractor that carries FILE (or the ready payload text TEXT) for SYSTEM.
// Prints nothing on success; a refusal is one line on standard error and exit status 1, a
// wrong command line the usage and exit status 2.

#include <csignal>
#include <cstdio>

#include "pack/packer_run.h"
#include "pack/posix/packer_calls.h"

int main(int argc, char** argv) {
  using namespace tepimola::tools;
  // A file too large for the file-size limit (ulimit -f), and a reader of standard output that
  // went away, are refusals like any other: the write says so, and the packer tells why.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_IGN);
  PosixPackerCalls calls;
  return RunPacker(argc, argv, calls, stderr);
}
