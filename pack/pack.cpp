#include "pack/pack.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "pack/input_file.h"
#include "pack/output_name_rules.h"
#include "pack/output_program.h"
#include "pack/parallel_encoding.h"
#include "pack/shown_name.h"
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

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CheckedName(const PackRequest& request) {
  std::string name = request.name.value_or(
      request.readyText ? std::string(payload::kDefaultOutputName) : BaseName(request.input));
  if (const std::optional<std::string> refusal =
          OutputNameRefusal(name, NameRulesOf(request.target.value_or("")))) {
    throw PackFailure{*refusal + (request.name ? "" : "; give another with --name")};
  }
  if (name.size() > payload::kLongestFrameName) {
    throw PackFailure{"the output name is longer than " +
                      std::to_string(payload::kLongestFrameName) + " bytes"};
  }
  return name;
}

// What kind of file other than a regular one stands at OUTPUT.
const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) {
    return "a symbolic link";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "-" is standard output, when it is open and no terminal. Asked before the input is opened,
// which would otherwise take a closed standard output's number.
void CheckStandardOutput(PackerCalls& calls) {
  struct stat status = {};
  if (calls.FileStatus(STDOUT_FILENO, &status) != 0 && errno == EBADF) {
    throw PackFailure{
        "-: standard output is closed; a program is written there only for a pipe "
        "or a file"};
  }
  if (calls.IsTerminal(STDOUT_FILENO) == 1) {
    throw PackFailure{
        "-: standard output is a terminal; a program is written there only for a pipe or a "
        "file"};
  }
}

// OUTPUT is a new name or a regular file to replace, never the input itself, nor anything the
// rename would put a regular file in place of (a link, a device, a FIFO, a socket, a
// directory); for "-", standard output is not the input either.
void CheckOutput(const PackRequest& request, const InputFile& input, PackerCalls& calls) {
  const std::string output = Shown(request.output);
  struct stat status = {};
  if (request.output == "-") {
    if (calls.FileStatus(STDOUT_FILENO, &status) == 0 && SameFile(status, input.Status())) {
      throw PackFailure{"-: standard output is " + Shown(request.input) +
                        " itself; it stays as it is"};
    }
    return;
  }
  if (calls.Status(request.output.c_str(), &status) == 0 && SameFile(status, input.Status())) {
    throw PackFailure{output + ": is " + Shown(request.input) + " itself; it stays as it is"};
  }
  if (calls.LinkStatus(request.output.c_str(), &status) != 0) {
    // Nothing there yet; what else keeps the name from being looked at keeps it from being
    // replaced.
    if (errno != ENOENT) {
      throw PackFailure{output + ": cannot replace: " + std::strerror(errno)};
    }
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    throw PackFailure{output + ": cannot replace: " + std::strerror(EISDIR)};
  }
  if (!S_ISREG(status.st_mode)) {
    throw PackFailure{output + ": is " + KindOf(status.st_mode) +
                      "; only a regular file is replaced, and it stays as it is (- writes to "
                      "standard output)"};
  }
}

struct PackedText {
  std::uint64_t length = 0;
  int checksum = 0;
  std::int64_t bytes = 0;  // of the file it encodes
};

PackedText EncodeFile(InputFile& input, OutputProgram& out, payload::ChunkDigests& digests) {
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
  return !S_ISREG(input.Status().st_mode) ||
         static_cast<std::uintmax_t>(input.Status().st_size) > kTextSafeWithoutCounting;
}

PackedText CopyText(InputFile& input, OutputProgram& out, payload::ChunkDigests& digests) {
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

}  // namespace

void Pack(const PackRequest& request, PackerCalls& calls) {
  // An empty --target is no name of a target: refused as any other this packer lacks.
  const CarriedStub* carried =
      request.target ? FindCarriedStub(*request.target) : CarriedStubs().data();
  if (carried == nullptr) {
    throw PackFailure{"this packer carries no target \"" + Shown(*request.target) +
                      "\"; it carries " + CarriedTargetNames()};
  }
  const std::string_view stub = carried->program;
  const std::string name = CheckedName(request);
  if (request.output == "-") {
    CheckStandardOutput(calls);
  }
  InputFile input(request.input, calls);
  CheckOutput(request, input, calls);
  const auto size = static_cast<std::uintmax_t>(input.Status().st_size);
  if (!request.readyText && S_ISREG(input.Status().st_mode) && size > kLargestPayload) {
    throw PackFailure{TooLarge(request.input, size, false)};
  }
  if (request.readyText && S_ISREG(input.Status().st_mode) && size > 0 &&
      request.expectedLength == 0) {
    throw PackFailure{Shown(request.input) + ": a non-empty payload text needs --length 1 or more"};
  }
  const payload::LeftOutFields leftOut = LeftOutBySigning(stub);
  OutputProgram out(request.output, calls);
  out.Write(stub);
  payload::ChunkDigests digests(payload::kChunkBytes, leftOut);
  digests.Add(stub);
  digests.EndPart();
  const PackedText text =
      request.readyText ? CopyText(input, out, digests) : EncodeFile(input, out, digests);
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
  out.Write(payload::FrameTail(frame));
  out.Commit();
}

}  // namespace tepimola::tools
