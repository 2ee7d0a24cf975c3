#include "pack/pack.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pack/carried_stubs.h"
#include "pack/decoded_length.h"
#include "pack/identity_options.h"
#include "pack/input_file.h"
#include "pack/output_name_rules.h"
#include "pack/output_program.h"
#include "pack/parallel_encoding.h"
#include "pack/pe_checksum.h"
#include "pack/shown_name.h"
#include "pack/system_files.h"
#include "pack/windows_resources.h"
#include "payload/frame.h"
#include "payload/payload.h"
#include "payload/signed_image.h"

namespace tepimola::tools {

namespace {

using payload::kLargestPayload;

// A ready text is copied as it is, a megabyte at a time.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// `bytes` is the file's size, or with `more` what was read of it before it went past the limit.
std::string TooLarge(const std::string& path, std::uintmax_t bytes, bool more) {
  return Shown(path) + ": " + std::to_string(bytes) + (more ? " bytes or more" : " bytes") +
         "; a payload holds at most " + std::to_string(kLargestPayload) + " bytes (2 GiB - 1)";
}

std::string CheckedName(const PackRequest& request, std::string_view target) {
  std::string name = request.name.value_or(
      request.readyText ? std::string(payload::kDefaultOutputName) : LastComponent(request.input));
  if (const std::optional<std::string> refusal = OutputNameRefusal(name, NameRulesOf(target))) {
    throw PackFailure{*refusal + (request.name ? "" : "; give another with --name")};
  }
  if (name.size() > payload::kLongestFrameName) {
    throw PackFailure{"the output name is longer than " +
                      std::to_string(payload::kLongestFrameName) + " bytes"};
  }
  return name;
}

// "-" is standard output, when it is open and no terminal. Asked before the input is opened,
// which would otherwise take a closed standard output's number.
void CheckStandardOutput(PackerCalls& calls) {
  switch (StateOfStandardOutput(calls)) {
    case StandardOutputState::kClosed:
      throw PackFailure{
          "-: standard output is closed; a program is written there only for a pipe "
          "or a file"};
    case StandardOutputState::kTerminal:
      throw PackFailure{
          "-: standard output is a terminal; a program is written there only for a pipe or a "
          "file"};
    case StandardOutputState::kUsable:
      break;
  }
}

// OUTPUT is a new name or a regular file to replace, never the input itself, nor anything the
// rename would put a regular file in place of (a link, a device, a FIFO, a socket, a
// directory); for "-", standard output is not the input either.
void CheckOutput(const PackRequest& request, const InputFile& input, PackerCalls& calls) {
  const std::string output = Shown(request.output);
  if (request.output == "-") {
    if (StandardOutputIdentity(calls) == input.Status().identity) {
      throw PackFailure{"-: standard output is " + Shown(request.input) +
                        " itself; it stays as it is"};
    }
    return;
  }
  const NameStatus followed = StatusFollowed(calls, request.output);
  if (followed.status && followed.status->identity == input.Status().identity) {
    throw PackFailure{output + ": is " + Shown(request.input) + " itself; it stays as it is"};
  }
  const NameStatus there = StatusOfName(calls, request.output);
  if (!there.status) {
    // Nothing there yet; what else keeps the name from being looked at keeps it from being
    // replaced.
    if (!there.missing) {
      throw PackFailure{output + ": cannot replace: " + there.why};
    }
    return;
  }
  if (there.status->kind == FileKind::kDirectory) {
    throw PackFailure{output + ": cannot replace: " + std::strerror(EISDIR)};
  }
  if (there.status->kind != FileKind::kRegular) {
    throw PackFailure{output + ": is " + KindShown(there.status->kind) +
                      "; only a regular file is replaced, and it stays as it is (- writes to "
                      "standard output)"};
  }
}

struct PackedText {
  std::uint64_t length = 0;
  int checksum = 0;
  std::int64_t bytes = 0;  // of the file it encodes
};

PackedText EncodeFile(InputFile& input, OutputProgram& out, payload::ChunkDigests& digests,
                      PeChecksum& checksum) {
  std::int64_t read = 0;
  const ReadChunk readChunk = [&](std::span<unsigned char> into) {
    const std::size_t got = input.Read(into);
    read += static_cast<std::int64_t>(got);
    if (read > kLargestPayload) {
      throw PackFailure{TooLarge(input.Path(), static_cast<std::uintmax_t>(read), true)};
    }
    return got;
  };
  const TakeText takeText = [&](std::string_view piece) {
    digests.Add(piece);
    checksum.Add(piece);
    out.Write(piece);
  };
  // Beside the reading and the writing threads, encoders for the cores that are left, up to
  // the few that keep up with a fast disk.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned encoders = std::clamp(cores > 2 ? cores - 2 : 1U, 1U, 4U);
  const EncodedFile encoded = EncodeInParallel(readChunk, takeText, encoders);
  PackedText packed;
  packed.length = encoded.textLength;
  packed.checksum = encoded.checksum;
  packed.bytes = encoded.bytes;
  return packed;
}

// A text of this many bytes or fewer decodes to no more than the counter holds, one byte at
// most for each of its characters; only a longer one, or one whose size is not known before
// (a pipe), is decoded by the register rule as it is copied. (A file that grows meanwhile is
// refused as changed.)
constexpr std::uintmax_t kTextSafeWithoutCounting = static_cast<std::uintmax_t>(kLargestPayload);

bool NeedsCounting(const InputFile& input) {
  return input.Status().kind != FileKind::kRegular ||
         input.Status().size > kTextSafeWithoutCounting;
}

PackedText CopyText(InputFile& input, OutputProgram& out, payload::ChunkDigests& digests,
                    PeChecksum& checksum) {
  const bool counting = NeedsCounting(input);
  DecodedLength decoded;
  std::vector<unsigned char> chunk(kChunkBytes);
  PackedText packed;
  for (;;) {
    const std::size_t got = input.Read(chunk);
    const std::string_view piece(reinterpret_cast<const char*>(chunk.data()), got);
    if (counting) {
      decoded.Add(piece);
      if (decoded.Bytes() > kLargestPayload) {
        throw PackFailure{Shown(input.Path()) + ": decodes to more than " +
                          std::to_string(kLargestPayload) +
                          " bytes (2 GiB - 1), more than the program counts"};
      }
    }
    digests.Add(piece);
    checksum.Add(piece);
    out.Write(piece);
    packed.length += got;
    if (got < chunk.size()) {
      break;
    }
  }
  return packed;
}

// The fields of the program that a signer of its system rewrites, left out of its digests:
// none for an ELF or DOS program; a Windows program's checksum field and security directory
// entry.
payload::LeftOutFields LeftOutBySigning(std::string_view stub) {
  const std::optional<payload::ImageSignature> signature = payload::SignatureOfImage(stub);
  if (!signature) {
    return {};
  }
  if (signature->tableAt != 0 || signature->tableBytes != 0) {
    throw PackFailure{"the Windows program this packer carries is signed already"};
  }
  return signature->leftOut;
}

// A Windows program's checksum field is the first a signer rewrites; none elsewhere.
constexpr std::size_t kChecksumField = 0;

// The stub as the packed program starts, a Windows program's checksum field 0 (no checksum):
// the stub's own is not the packed program's, which is known only once it is whole.
void WriteStub(OutputProgram& out, std::string_view stub, const payload::LeftOutField& field) {
  if (field.bytes == 0) {
    out.Write(stub);
    return;
  }
  out.Write(stub.substr(0, field.at));
  out.Write(std::string(field.bytes, '\0'));
  out.Write(stub.substr(field.at + field.bytes));
}

// The whole program's checksum into its field, where a file can still be changed (not in a
// pipe, where the field stays 0).
void WriteChecksum(OutputProgram& out, const PeChecksum& checksum,
                   const payload::LeftOutField& field) {
  if (field.bytes == 0) {
    return;
  }
  const std::uint32_t value = checksum.Value();
  const char bytes[] = {static_cast<char>(value), static_cast<char>(value >> 8),
                        static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.WriteAt(field.at, std::string_view(bytes, sizeof bytes));
}

// The names a Windows program's version information takes by default, held to the rules of the
// texts given for them (identity_options.h) before anything is opened.
ProgramNames CheckedProgramNames(const PackRequest& request, const std::string& name) {
  ProgramNames names;
  names.carried = name;
  names.output = request.output == "-" ? std::string() : StoredName(LastComponent(request.output));
  CheckIdentityDefaults(request.identity, names);
  return names;
}

// A Windows program says what it is as its publisher set it, or by the pack's own names: its
// stub with these resources. Every other target's stub as it is carried.
std::string IdentifiedProgram(const CarriedStub& carried, const PackRequest& request,
                              const ProgramNames& names, PackerCalls& calls) {
  if (carried.target != "windows") {
    return std::string(carried.program);
  }
  const std::vector<IconImage> icon =
      request.identity.icon ? LoadIcon(*request.identity.icon, calls) : std::vector<IconImage>();
  return IdentifiedStub(carried.program, request.identity, icon, names);
}

}  // namespace

void Pack(const PackRequest& request, PackerCalls& calls) {
  // An empty --target is no name of a target: refused as any other this packer lacks.
  const CarriedStub* carried =
      request.target ? FindCarriedStub(*request.target) : CarriedStubs().data();
  if (carried == nullptr) {
    throw PackFailure{"this packer carries no target \"" + Shown(*request.target) +
                      "\"; it carries " + CarriedTargetNames()};
  }
  const std::string name = CheckedName(request, carried->target);
  const ProgramNames names =
      carried->target == "windows" ? CheckedProgramNames(request, name) : ProgramNames();
  if (request.output == "-") {
    CheckStandardOutput(calls);
  }
  InputFile input(request.input, calls);
  CheckOutput(request, input, calls);
  const std::uintmax_t size = input.Status().size;
  const bool regular = input.Status().kind == FileKind::kRegular;
  if (!request.readyText && regular && size > kLargestPayload) {
    throw PackFailure{TooLarge(request.input, size, false)};
  }
  if (request.readyText && regular && size > 0 && request.expectedLength == 0) {
    throw PackFailure{Shown(request.input) + ": a non-empty payload text needs --length 1 or more"};
  }
  const std::string program = IdentifiedProgram(*carried, request, names, calls);
  const std::string_view stub = program;
  const payload::LeftOutFields leftOut = LeftOutBySigning(stub);
  OutputProgram out(request.output, calls);
  WriteStub(out, stub, leftOut[kChecksumField]);
  payload::ChunkDigests digests(payload::kChunkBytes, leftOut);
  digests.Add(stub);
  digests.EndPart();
  PeChecksum checksum(leftOut[kChecksumField].bytes != 0
                          ? std::optional<std::uint64_t>(leftOut[kChecksumField].at)
                          : std::nullopt);
  checksum.Add(stub);
  const PackedText text = request.readyText ? CopyText(input, out, digests, checksum)
                                            : EncodeFile(input, out, digests, checksum);
  digests.EndPart();
  if (request.readyText && text.length > 0 && request.expectedLength == 0) {
    throw PackFailure{Shown(request.input) + ": a non-empty payload text needs --length 1 or more"};
  }
  const std::uintmax_t read =
      request.readyText ? text.length : static_cast<std::uintmax_t>(text.bytes);
  if (!input.UnchangedAfterReading(read)) {
    throw PackFailure{Shown(request.input) + ": changed while it was read (" +
                      std::to_string(size) + " bytes at the start, " + std::to_string(read) +
                      " read); " +
                      (request.output == "-" ? "what went to standard output is no program"
                                             : "no program was written")};
  }
  payload::FrameFields frame;
  frame.textOffset = stub.size();
  frame.textLength = text.length;
  frame.expectedLength =
      request.readyText ? request.expectedLength : static_cast<std::int32_t>(text.bytes);
  frame.expectedChecksum =
      request.readyText ? request.expectedChecksum : static_cast<std::int16_t>(text.checksum);
  frame.outputName = name;
  frame.leftOut = leftOut;
  frame.chunkDigests = digests.Digests();
  const std::string tail = payload::FrameTail(frame);
  checksum.Add(tail);
  out.Write(tail);
  WriteChecksum(out, checksum, leftOut[kChecksumField]);
  out.Commit();
}

}  // namespace tepimola::tools
