#include "pack/check_program.h"

#include <new>
#include <thread>

#include "pack/output_name_rules.h"
#include "pack/pack_request.h"
#include "pack/shown_name.h"
#include "payload/frame_layout.h"
#include "payload/frame_on_threads.h"

namespace tepimola::tools {

namespace {

using payload::FrameCheck;
using payload::ProgramCheck;

std::string Where(const ProgramCheck& check) {
  const bool inText = check.check == FrameCheck::kDamagedText;
  const std::uint64_t first =
      inText ? payload::ChunksIn(check.frame.programBytes, check.frame.chunkBytes) : 0;
  return "chunk " + std::to_string(check.damagedChunk - first + 1) +
         (inText ? " of the payload text" : " of the program (its code, data or headers)") +
         ", at byte " + std::to_string(check.damagedAt) + ", does not match its digest";
}

std::string TargetShown(const ProgramCheck& check) {
  return check.target + (check.isSigned ? " (signed)" : "");
}

}  // namespace

payload::ProgramCheck CheckProgramFile(const ProgramFile& file) {
  const std::string_view bytes = file.Bytes();
  return payload::CheckProgramOfAnyTarget(
      bytes, payload::CheckingThreadsFor(bytes.size(), std::thread::hardware_concurrency()));
}

std::optional<std::string> WhatIsWrong(const ProgramCheck& check) {
  if (check.target.empty()) {
    return std::string(
        "not a packed program: no program of any target (linux-x86-64, linux-arm64, "
        "linux-arm32, linux-x86, windows, dos)");
  }
  const std::string target = TargetShown(check) + ": ";
  if (check.noFrame && check.appendedBytes > 0) {
    return target + "damaged: " + std::to_string(check.appendedBytes) +
           " bytes appended behind its frame";
  }
  if (check.noFrame) {
    return target +
           "no frame at its end: not a packed program (a program built from source carries "
           "none), or one cut short";
  }
  switch (check.check) {
    case FrameCheck::kGood:
      // A name its program would refuse was written by something else than the packer: the
      // program ends its run on it, so it is not intact. An ELF program of another processor
      // keeps Linux's rules.
      if (const std::optional<std::string> refusal =
              OutputNameRefusal(check.frame.payload.outputName, NameRulesOf(check.target))) {
        return target + "carries a name its program refuses: " + *refusal;
      }
      return std::nullopt;
    case FrameCheck::kOtherVersion:
      return target + "a frame of another version (" +
             Shown(check.framed.substr(check.framed.size() - payload::kFrameMagic.size())) +
             "), which this packer does not read";
    case FrameCheck::kDamagedFrame:
      return target + "damaged frame: cut short, appended to, or its name, digests or trailer " +
             (check.target == "windows" ? "changed, or a certificate table that does not end it"
                                        : "changed");
    case FrameCheck::kDamagedProgram:
    case FrameCheck::kDamagedText:
      return target + "damaged: " + Where(check);
  }
  return target + "damaged";
}

std::string WhatItCarries(const ProgramCheck& check) {
  const payload::Payload& carried = check.frame.payload;
  return TargetShown(check) + ", carries \"" + Shown(carried.outputName) + "\", " +
         std::to_string(carried.expectedLength) + " bytes, checksum " +
         std::to_string(carried.expectedChecksum);
}

int CheckPrograms(const std::vector<std::string>& programs, PackerCalls& calls, std::FILE* report) {
  int status = 0;
  for (const std::string& program : programs) {
    std::string line;
    try {
      const ProgramFile file(program, calls);
      const ProgramCheck check = CheckProgramFile(file);
      const std::optional<std::string> wrong = WhatIsWrong(check);
      line = Shown(program) + ": " + (wrong ? *wrong : WhatItCarries(check) + ": intact");
      status = wrong ? 1 : status;
    } catch (const PackFailure& failure) {
      line = failure.message;
      status = 1;
    } catch (const std::bad_alloc&) {
      line = Shown(program) + ": out of memory";
      status = 1;
    }
    (void)std::fprintf(report, "%s\n", line.c_str());
  }
  return std::fflush(report) == 0 ? status : 1;
}

}  // namespace tepimola::tools
