#include "pack/pack.h"

#include <sys/stat.h>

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
#include "pack/input_file.h"
#include "pack/output_name_rules.h"
#include "pack/output_program.h"
#include "pack/parallel_encoding.h"
#include "payload/frame.h"
#include "payload/payload.h"

namespace tepimola::tools {

namespace {

using payload::kLargestPayload;

// The target whose programs write their file through DOS's directories of 8.3 names.
constexpr std::string_view kDosTarget = "dos";

// A ready text is copied as it is, a megabyte at a time.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// `bytes` is the file's size, or with `more` what was read of it before it went past the limit.
std::string TooLarge(const std::string& path, std::uintmax_t bytes, bool more) {
  return path + ": " + std::to_string(bytes) + (more ? " bytes or more" : " bytes") +
         "; a payload holds at most " + std::to_string(kLargestPayload) + " bytes (2 GiB - 1)";
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CheckedName(const PackRequest& request) {
  std::string name = request.name.value_or(
      request.readyText ? std::string(payload::kDefaultOutputName) : BaseName(request.input));
  if (const std::optional<std::string> refusal = OutputNameRefusal(name)) {
    throw PackFailure{*refusal + (request.name ? "" : "; give another with --name")};
  }
  if (request.target == kDosTarget) {
    if (const std::optional<std::string> refusal = DosNameRefusal(name)) {
      throw PackFailure{*refusal + (request.name ? "" : "; give another with --name")};
    }
  }
  if (name.size() > payload::kLongestFrameName) {
    throw PackFailure{"the output name is longer than " +
                      std::to_string(payload::kLongestFrameName) + " bytes"};
  }
  return name;
}

// OUTPUT may be a new name or a file to replace, never the input itself nor a directory.
void CheckOutput(const PackRequest& request, const InputFile& input) {
  struct stat status = {};
  if (::stat(request.output.c_str(), &status) != 0) {
    return;
  }
  if (status.st_dev == input.Status().st_dev && status.st_ino == input.Status().st_ino) {
    throw PackFailure{request.output + ": is " + request.input + " itself; it stays as it is"};
  }
  if (S_ISDIR(status.st_mode)) {
    throw PackFailure{request.output + ": cannot replace: " + std::strerror(EISDIR)};
  }
}

struct PackedText {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  int checksum = 0;
  std::int64_t bytes = 0;  // of the file it encodes
};

PackedText EncodeFile(InputFile& input, OutputProgram& out) {
  payload::TextHasher hasher;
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
    hasher.Add(piece);
    out.Write(piece);
  };
  // Beside the reading and the writing threads, encoders for the cores that are left, up to
  // the few that keep up with a fast disk.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned encoders = std::clamp(cores > 2 ? cores - 2 : 1U, 1U, 4U);
  const EncodedFile encoded = EncodeInParallel(readChunk, takeText, encoders);
  PackedText packed;
  packed.length = encoded.textLength;
  packed.hash = hasher.Digest();
  packed.checksum = encoded.checksum;
  packed.bytes = encoded.bytes;
  return packed;
}

PackedText CopyText(InputFile& input, OutputProgram& out) {
  payload::TextHasher hasher;
  std::vector<unsigned char> chunk(kChunkBytes);
  PackedText packed;
  for (;;) {
    const std::size_t got = input.Read(chunk);
    const std::string_view piece(reinterpret_cast<const char*>(chunk.data()), got);
    hasher.Add(piece);
    out.Write(piece);
    packed.length += got;
    if (got < chunk.size()) {
      break;
    }
  }
  packed.hash = hasher.Digest();
  return packed;
}

}  // namespace

void Pack(const PackRequest& request) {
  const CarriedStub* carried =
      request.target.empty() ? CarriedStubs().data() : FindCarriedStub(request.target);
  if (carried == nullptr) {
    throw PackFailure{"this packer carries no target \"" + request.target + "\"; it carries " +
                      CarriedTargetNames()};
  }
  const std::string_view stub = carried->program;
  const std::string name = CheckedName(request);
  InputFile input(request.input);
  CheckOutput(request, input);
  const auto size = static_cast<std::uintmax_t>(input.Status().st_size);
  if (!request.readyText && S_ISREG(input.Status().st_mode) && size > kLargestPayload) {
    throw PackFailure{TooLarge(request.input, size, false)};
  }
  if (request.readyText && S_ISREG(input.Status().st_mode) && size > 0 &&
      request.expectedLength == 0) {
    throw PackFailure{request.input + ": a non-empty payload text needs --length 1 or more"};
  }
  OutputProgram out(request.output);
  out.Write(stub);
  const PackedText text = request.readyText ? CopyText(input, out) : EncodeFile(input, out);
  if (request.readyText && text.length > 0 && request.expectedLength == 0) {
    throw PackFailure{request.input + ": a non-empty payload text needs --length 1 or more"};
  }
  const std::uintmax_t read =
      request.readyText ? text.length : static_cast<std::uintmax_t>(text.bytes);
  if (!input.UnchangedAfterReading(read)) {
    throw PackFailure{request.input + ": changed while it was read (" + std::to_string(size) +
                      " bytes at the start, " + std::to_string(read) +
                      " read); no program was written"};
  }
  payload::FrameFields frame;
  frame.textOffset = stub.size();
  frame.textLength = text.length;
  frame.expectedLength =
      request.readyText ? request.expectedLength : static_cast<std::int32_t>(text.bytes);
  frame.expectedChecksum =
      request.readyText ? request.expectedChecksum : static_cast<std::int16_t>(text.checksum);
  frame.outputName = name;
  frame.textHash = text.hash;
  out.Write(payload::FrameTail(frame));
  out.Commit();
}

}  // namespace tepimola::tools
