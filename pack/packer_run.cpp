#include "pack/packer_run.h"

#include <exception>
#include <new>

#include "pack/check_program.h"
#include "pack/extract_program.h"
#include "pack/pack.h"
#include "pack/pack_options.h"
#include "pack/report_stream.h"

#ifndef TEPIMOLA_VERSION
#define TEPIMOLA_VERSION "unknown"
#endif

namespace tepimola::tools {

int RunPacker(int argc, char** argv, PackerCalls& calls, std::FILE* errors) {
  try {
    const PackCommand command = ParsePackCommand(argc, argv);
    switch (command.action) {
      case PackAction::kHelp:
      case PackAction::kVersion: {
        ReportStream out(stdout);
        out.Put(command.action == PackAction::kHelp ? PackHelp()
                                                    : "tepimola-pack " TEPIMOLA_VERSION "\n");
        out.Finish();
        return 0;
      }
      case PackAction::kPack:
        Pack(command.request, calls);
        return 0;
      case PackAction::kCheck:
        return CheckPrograms(command.programs, calls, stdout);
      case PackAction::kExtract:
        ExtractProgram(command.programs.front(), command.directory, calls);
        return 0;
    }
  } catch (const UsageError& error) {
    if (!error.message.empty()) {
      (void)std::fprintf(errors, "tepimola-pack: %s\n", error.message.c_str());
    }
    (void)std::fprintf(errors, "%.*s", static_cast<int>(PackUsage().size()), PackUsage().data());
    return 2;
  } catch (const PackFailure& failure) {
    (void)std::fprintf(errors, "tepimola-pack: %s\n", failure.message.c_str());
  } catch (const std::bad_alloc&) {
    (void)std::fputs("tepimola-pack: out of memory\n", errors);
  } catch (const std::exception& error) {
    // Whatever else the system refused (a thread, a lock): one line, never an abort.
    (void)std::fprintf(errors, "tepimola-pack: %s\n", error.what());
  }
  return 1;
}

}  // namespace tepimola::tools
