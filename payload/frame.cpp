/*
 * Writes and reads the frame that ends a packed file, whose order is program, text, name, zero
 * padding, chunk digests, trailer. On the writing side ChunkDigests takes the file's bytes in
 * order and collects one digest a chunk, which FrameTail lays out with the other fields. On the
 * reading side FindFrame starts from the trailer at the file's end and checks the frame alone;
 * ChunkIsWhole then checks one chunk against its stored digest, and PayloadInFrame does both for
 * the whole file. Both sides must cut chunks and skip the left-out fields alike, or intact files
 * would fail.
 */
#include "payload/frame.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "payload/chunk_digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

namespace {

// Field offsets in the trailer; every number is little-endian.
constexpr std::size_t kAtTextOffset = 0;
constexpr std::size_t kAtTextLength = 8;
constexpr std::size_t kAtExpectedLength = 16;
constexpr std::size_t kAtExpectedChecksum = 20;
constexpr std::size_t kAtNameLength = 22;
constexpr std::size_t kAtChunkBytes = 24;
constexpr std::size_t kAtPadding = 28;
constexpr std::size_t kAtLeftOut = 32;  // two fields, each its offset and its length
constexpr std::size_t kLeftOutBytes = 8;
// The frame's digest covers the name, the padding, the chunks' digests and the trailer up to
// here.
constexpr std::size_t kAtFrameHash = 48;
// Last in the trailer, so FindFrame can compare it at the file's end before it trusts any other
// offset.
constexpr std::size_t kAtMagic = 56;
static_assert(kAtLeftOut + 2 * kLeftOutBytes == kAtFrameHash);
static_assert(kAtMagic + kFrameMagic.size() == kTrailerBytes);
// The one character after the stem is what lets FindFrame tell a frame of another version from a
// file without a frame.
static_assert(kFrameMagic.starts_with(kFrameMagicStem) &&
              kFrameMagic.size() == kFrameMagicStem.size() + 1);
constexpr std::size_t kDigestBytes = 8;

// Overwrites bytes that must already exist in `into`, lowest first: 0x1234 in two bytes becomes
// 0x34, 0x12. Bits above the given width are dropped.
void PutNumber(std::string& into, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    into[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bytes.
std::uint64_t GetNumber(std::string_view from, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[at + i])} << (8 * i);
  }
  return value;
}

std::uint64_t Digest(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// The packer writes a file name alone: a separator of either system in a frame's name is damage,
// never a directory for the program to write into.
bool IsFileNameAlone(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// Rounds up without first adding to `bytes`, which could overflow: 10 bytes in chunks of 4 make 3,
// and no bytes make none. `chunkBytes` must not be 0.
std::uint64_t ChunksIn(std::uint64_t bytes, std::uint32_t chunkBytes) {
  return bytes / chunkBytes + (bytes % chunkBytes != 0 ? 1 : 0);
}

// Calls take(piece) for the pieces of `bytes`, which start at `at` in the file, that lie
// outside the fields left out.
template <typename Take>
void ForEachKeptPiece(std::string_view bytes, std::uint64_t at, const LeftOutFields& leftOut,
                      Take&& take) {
  const std::uint64_t end = at + bytes.size();
  // The file offset up to which everything is handled; it only moves forward, so the fields must
  // come in rising order. For bytes 100 to 200 and a field of 4 at 120, the pieces are 100 to 120
  // and 124 to 200.
  std::uint64_t from = at;
  for (const LeftOutField& field : leftOut) {
    const std::uint64_t fieldEnd = std::uint64_t{field.at} + field.bytes;
    if (field.bytes == 0 || fieldEnd <= from || field.at >= end) {
      continue;
    }
    if (field.at > from) {
      take(bytes.substr(from - at, field.at - from));
    }
    // A field may run past these bytes; stopping at `end` leaves no last piece, and the call for
    // the following bytes skips the field's remainder.
    from = std::min(fieldEnd, end);
  }
  if (from < end) {
    take(bytes.substr(from - at));
  }
}

// Fields that lie in the program, in the order of their offsets, none of them overlapping.
bool LeftOutFieldsFit(const LeftOutFields& leftOut, std::uint64_t programBytes) {
  std::uint64_t after = 0;
  for (const LeftOutField& field : leftOut) {
    // An unused field has a single valid form, offset and length both 0.
    if (field.bytes == 0) {
      if (field.at != 0) {
        return false;
      }
      continue;
    }
    // The sum is made in 64 bits, so an offset and length near the 32-bit limit cannot wrap round
    // and seem to fit.
    if (field.at < after || std::uint64_t{field.at} + field.bytes > programBytes) {
      return false;
    }
    after = std::uint64_t{field.at} + field.bytes;
  }
  return true;
}

// Offsets in the file, `end` not included.
struct ChunkRange {
  std::uint64_t begin;
  std::uint64_t end;
  bool inText;
};

// The program's chunks come first, then the text's; neither part shares a chunk with the other.
ChunkRange RangeOfChunk(const FoundFrame& frame, std::size_t chunk) {
  // With 10 program bytes, 6 text bytes and chunks of 4, chunks 0 to 2 are 0-4, 4-8 and 8-10, and
  // the text's are 10-14 and 14-16. `chunk` must be below frame.chunks.
  const std::uint64_t programChunks = ChunksIn(frame.programBytes, frame.chunkBytes);
  if (chunk < programChunks) {
    const std::uint64_t begin = std::uint64_t{chunk} * frame.chunkBytes;
    return {begin, std::min(begin + frame.chunkBytes, frame.programBytes), false};
  }
  const std::uint64_t begin =
      frame.programBytes + (std::uint64_t{chunk} - programChunks) * frame.chunkBytes;
  return {begin, std::min(begin + frame.chunkBytes, frame.programBytes + frame.textBytes), true};
}

}  // namespace

struct ChunkDigests::State {
  XXH3_state_t xxh3;
};

// A chunk size of 0 is raised to 1, as Add would otherwise take nothing each round and never end.
ChunkDigests::ChunkDigests(std::uint32_t chunkBytes, const LeftOutFields& leftOut)
    : state_(std::make_unique<State>()), chunkBytes_(std::max(chunkBytes, 1U)), leftOut_(leftOut) {
  (void)XXH3_64bits_reset(&state_->xxh3);
}

// Defined here, where State is complete, because the unique_ptr has to delete it.
ChunkDigests::~ChunkDigests() = default;

// The digests don't depend on how the bytes are cut into pieces: with chunks of 4, pieces of 3 and
// 6 bytes are taken as 3, 1, 4 and 1, and the last byte waits for more or for EndPart.
void ChunkDigests::Add(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), chunkBytes_ - inChunk_));
    ForEachKeptPiece(piece.substr(0, take), position_, leftOut_, [&](std::string_view kept) {
      (void)XXH3_64bits_update(&state_->xxh3, kept.data(), kept.size());
    });
    // Left-out bytes count here too, so chunk borders stay where RangeOfChunk puts them. The
    // position runs on through the whole file, since the fields' offsets are counted from its
    // start.
    position_ += take;
    inChunk_ += take;
    piece.remove_prefix(take);
    if (inChunk_ == chunkBytes_) {
      EndPart();
    }
  }
}

// Besides Add's own calls at each full chunk, this has to be called after the program and again
// after the text, so that the text starts a chunk of its own. A part that ended exactly on a
// border adds no further digest, which agrees with ChunksIn.
void ChunkDigests::EndPart() {
  if (inChunk_ == 0) {
    return;
  }
  digests_.push_back(XXH3_64bits_digest(&state_->xxh3));
  (void)XXH3_64bits_reset(&state_->xxh3);
  inChunk_ = 0;
}

std::string FrameTail(const FrameFields& fields) {
  const std::size_t digestBytes = fields.chunkDigests.size() * kDigestBytes;
  const std::uint64_t unpadded = fields.textOffset + fields.textLength + fields.outputName.size() +
                                 digestBytes + kTrailerBytes;
  // The outer remainder turns a full step into none: for an alignment of 8, a length of 61 would
  // need 3 bytes and one of 64 none.
  const std::size_t padding = (kFrameAlignment - unpadded % kFrameAlignment) % kFrameAlignment;
  std::string tail(fields.outputName);
  tail.append(padding, '\0');
  const std::size_t digestsAt = tail.size();
  tail.resize(digestsAt + digestBytes);
  for (std::size_t i = 0; i < fields.chunkDigests.size(); ++i) {
    PutNumber(tail, digestsAt + i * kDigestBytes, fields.chunkDigests[i], kDigestBytes);
  }
  const std::size_t trailer = tail.size();
  tail.resize(trailer + kTrailerBytes);
  PutNumber(tail, trailer + kAtTextOffset, fields.textOffset, 8);
  PutNumber(tail, trailer + kAtTextLength, fields.textLength, 8);
  PutNumber(tail, trailer + kAtExpectedLength, static_cast<std::uint32_t>(fields.expectedLength),
            4);
  PutNumber(tail, trailer + kAtExpectedChecksum,
            static_cast<std::uint16_t>(fields.expectedChecksum), 2);
  PutNumber(tail, trailer + kAtNameLength, fields.outputName.size(), 2);
  PutNumber(tail, trailer + kAtChunkBytes, fields.chunkBytes, 4);
  PutNumber(tail, trailer + kAtPadding, padding, 4);
  for (std::size_t i = 0; i < fields.leftOut.size(); ++i) {
    const std::size_t at = trailer + kAtLeftOut + i * kLeftOutBytes;
    PutNumber(tail, at, fields.leftOut[i].at, 4);
    PutNumber(tail, at + 4, fields.leftOut[i].bytes, 4);
  }
  // Taken only once every field before it is written, as it covers the tail from the name up to
  // its own place. FindFrame digests the same span.
  PutNumber(tail, trailer + kAtFrameHash,
            Digest(std::string_view(tail).substr(0, trailer + kAtFrameHash)), 8);
  tail.replace(trailer + kAtMagic, kFrameMagic.size(), kFrameMagic);
  return tail;
}

FoundFrame FindFrame(std::string_view file, const LeftOutFields& leftOut) {
  FoundFrame found;
  // Without this the offsets counted back from the file's end would wrap.
  if (file.size() < kTrailerBytes) {
    return found;
  }
  const std::string_view magic = file.substr(file.size() - kFrameMagic.size());
  if (magic != kFrameMagic) {
    if (magic.starts_with(kFrameMagicStem)) {
      found.check = FrameCheck::kOtherVersion;
    }
    return found;
  }
  const std::string_view trailer = file.substr(file.size() - kTrailerBytes);
  const std::uint64_t size = file.size();
  const std::uint64_t programBytes = GetNumber(trailer, kAtTextOffset, 8);
  const std::uint64_t textBytes = GetNumber(trailer, kAtTextLength, 8);
  const std::uint64_t nameBytes = GetNumber(trailer, kAtNameLength, 2);
  const auto chunkBytes = static_cast<std::uint32_t>(GetNumber(trailer, kAtChunkBytes, 4));
  const std::uint64_t padding = GetNumber(trailer, kAtPadding, 4);
  // Every length in turn within what is left of the file, so that no sum overflows.
  if (chunkBytes == 0 || programBytes > size || textBytes > size - programBytes) {
    return found;
  }
  // The division needs the test for a chunk size of 0 above. The sum can't overflow, being at most
  // the file's size.
  const std::uint64_t chunks = ChunksIn(programBytes, chunkBytes) + ChunksIn(textBytes, chunkBytes);
  const std::uint64_t frameBytes = size - programBytes - textBytes;
  // Each test makes the next one's subtraction valid, and the chunk count is compared by dividing,
  // since a product could overflow. The last demands that exactly the trailer remains, so no byte
  // of the file goes unaccounted for.
  if (nameBytes > frameBytes || padding > frameBytes - nameBytes ||
      chunks > (frameBytes - nameBytes - padding) / kDigestBytes ||
      frameBytes - nameBytes - padding - chunks * kDigestBytes != kTrailerBytes) {
    return found;
  }
  const std::size_t nameAt = programBytes + textBytes;
  // The frame is at least a trailer long by now, so the subtraction can't wrap.
  if (Digest(file.substr(nameAt, frameBytes - kTrailerBytes + kAtFrameHash)) !=
      GetNumber(trailer, kAtFrameHash, 8)) {
    return found;
  }
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand.
  LeftOutFields stored{};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::size_t at = kAtLeftOut + i * kLeftOutBytes;
    stored[i] = {static_cast<std::uint32_t>(GetNumber(trailer, at, 4)),
                 static_cast<std::uint32_t>(GetNumber(trailer, at + 4, 4))};
  }
  const std::uint64_t expectedLength = GetNumber(trailer, kAtExpectedLength, 4);
  const std::uint64_t expectedChecksum = GetNumber(trailer, kAtExpectedChecksum, 2);
  const std::string_view paddingBytes = file.substr(nameAt + nameBytes, padding);
  // The limits on length and checksum also make the narrowing casts below exact. The stored fields
  // must equal the caller's, so a frame can't decide for itself which bytes go without a digest.
  if (nameBytes == 0 || nameBytes > kLongestFrameName || padding >= kFrameAlignment ||
      paddingBytes.find_first_not_of('\0') != std::string_view::npos ||
      expectedLength > static_cast<std::uint64_t>(kLargestPayload) || expectedChecksum > 255 ||
      (textBytes > 0 && expectedLength == 0) || stored != leftOut ||
      !LeftOutFieldsFit(stored, programBytes) || !IsFileNameAlone(file.substr(nameAt, nameBytes))) {
    return found;
  }
  // Good speaks for the frame alone; the program's and the text's bytes are still to be checked
  // with ChunkIsWhole.
  found.check = FrameCheck::kGood;
  found.payload =
      Payload{file.substr(programBytes, textBytes), static_cast<std::int32_t>(expectedLength),
              static_cast<std::int16_t>(expectedChecksum), file.substr(nameAt, nameBytes)};
  found.file = file;
  found.programBytes = programBytes;
  found.textBytes = textBytes;
  found.chunkBytes = chunkBytes;
  found.chunks = chunks;
  found.digests = file.substr(nameAt + nameBytes + padding, chunks * kDigestBytes);
  found.leftOut = stored;
  return found;
}

// Needs no other chunk's result, so chunks can be checked in any order.
bool ChunkIsWhole(const FoundFrame& frame, std::size_t chunk) {
  const ChunkRange range = RangeOfChunk(frame, chunk);
  // Two fields left out cut a chunk into three pieces at most.
  std::array<DigestPiece, std::tuple_size_v<LeftOutFields> + 1> pieces{};
  std::size_t count = 0;
  ForEachKeptPiece(frame.file.substr(range.begin, range.end - range.begin), range.begin,
                   frame.leftOut, [&](std::string_view kept) {
                     // A chunk wholly inside left-out fields yields no piece; its digest is then
                     // that of no bytes, the same as ChunkDigests stores for it.
                     pieces.at(count++) = {kept.data(), kept.size()};
                   });
  return DigestOfPieces(pieces.data(), count) == GetNumber(frame.digests, chunk * kDigestBytes, 8);
}

// Tells only which part the chunk belongs to, and checks nothing itself.
FrameCheck DamageOfChunk(const FoundFrame& frame, std::size_t chunk) {
  return RangeOfChunk(frame, chunk).inText ? FrameCheck::kDamagedText : FrameCheck::kDamagedProgram;
}

FramedPayload PayloadInFrame(std::string_view file, const LeftOutFields& leftOut) {
  const FoundFrame frame = FindFrame(file, leftOut);
  if (frame.check != FrameCheck::kGood) {
    return {frame.check, {}};
  }
  // Stops at the first chunk that fails; as the program's come first, damage in both parts is
  // reported as the program's.
  for (std::size_t chunk = 0; chunk < frame.chunks; ++chunk) {
    if (!ChunkIsWhole(frame, chunk)) {
      return {DamageOfChunk(frame, chunk), {}};
    }
  }
  return {FrameCheck::kGood, frame.payload};
}

}  // namespace tepimola::payload
