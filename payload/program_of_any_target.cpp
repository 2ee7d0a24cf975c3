#include "payload/program_of_any_target.h"

#include <algorithm>
#include <optional>

#include "payload/frame_layout.h"
#include "payload/frame_on_threads.h"
#include "payload/signed_image.h"

namespace tepimola::payload {

namespace {

// ELF's machine numbers for the processors the packer has stubs for.
constexpr std::uint16_t kElfX86_64 = 62;
constexpr std::uint16_t kElfAarch64 = 183;
constexpr std::uint16_t kElfArm = 40;
constexpr std::uint16_t kElf386 = 3;
constexpr std::size_t kAtElfMachine = 18;

// How far before the end a frame is looked for when the file does not end with one: far enough
// for a signature or a download's trailing bytes, and cheap whatever the file's size.
constexpr std::size_t kAppendedSearch = std::size_t{1} << 20;

std::uint16_t Number16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string TargetOfHeaders(std::string_view file) {
  if (file.size() > kAtElfMachine + 2 && file.starts_with("\x7f"
                                                          "ELF")) {
    const std::uint16_t machine = Number16(file, kAtElfMachine);
    if (machine == kElfX86_64) {
      return "linux-x86-64";
    }
    if (machine == kElfAarch64) {
      return "linux-arm64";
    }
    if (machine == kElfArm) {
      return "linux-arm32";
    }
    if (machine == kElf386) {
      return "linux-x86";
    }
    return "linux, ELF machine " + std::to_string(machine);
  }
  if (file.starts_with("MZ")) {
    // An MZ header with a PE image behind it is a Windows program; without one, a DOS program.
    return SignatureOfImage(file) ? "windows" : "dos";
  }
  return {};
}

// The bytes behind a whole frame that ends within the last kAppendedSearch bytes, or 0.
std::uint64_t AppendedBehindFrame(std::string_view file, const LeftOutFields& leftOut) {
  const std::size_t from = file.size() > kAppendedSearch ? file.size() - kAppendedSearch : 0;
  std::size_t end = file.size();
  while (end > from) {
    const std::size_t found = file.substr(from, end - from).rfind(kFrameMagic);
    if (found == std::string_view::npos) {
      return 0;
    }
    const std::size_t magic = from + found;
    const std::size_t frameEnd = magic + kFrameMagic.size();
    if (FindFrame(file.substr(0, frameEnd), leftOut).check == FrameCheck::kGood) {
      return file.size() - frameEnd;
    }
    end = magic + kFrameMagic.size() - 1;
  }
  return 0;
}

}  // namespace

ProgramCheck CheckProgramOfAnyTarget(std::string_view file, unsigned threads) {
  ProgramCheck result;
  result.target = TargetOfHeaders(file);
  if (result.target.empty()) {
    return result;
  }
  std::string_view framed = file;
  result.framed = framed;
  LeftOutFields leftOut{};
  if (result.target == "windows") {
    const ImageSignature signature = *SignatureOfImage(file);
    result.isSigned = signature.tableAt != 0 || signature.tableBytes != 0;
    const std::optional<std::string_view> before = BeforeCertificateTable(file, signature);
    if (!before) {
      return result;
    }
    framed = *before;
    leftOut = signature.leftOut;
  }
  result.framed = framed;
  const std::string_view end =
      framed.substr(framed.size() - std::min(framed.size(), kTrailerBytes));
  if (end.size() < kTrailerBytes ||
      end.substr(frame_trailer::kAtMagic, kFrameMagicStem.size()) != kFrameMagicStem) {
    result.noFrame = true;
    result.appendedBytes = AppendedBehindFrame(framed, leftOut);
    return result;
  }
  result.frame = FindFrame(framed, leftOut);
  result.check = result.frame.check;
  if (result.check != FrameCheck::kGood) {
    return result;
  }
  const std::size_t damaged = FirstDamagedChunk(result.frame, threads);
  if (damaged != result.frame.chunks) {
    result.check = DamageOfChunk(result.frame, damaged);
    result.damagedChunk = damaged;
    result.damagedAt = ChunkStart(result.frame, damaged);
  }
  return result;
}

}  // namespace tepimola::payload
