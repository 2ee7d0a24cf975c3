#include "payload/frame.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "payload/chunk_digest.h"
#include "payload/frame_layout.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tepimola::payload {

namespace {

using namespace frame_trailer;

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

// A place or a length within the file, which the frame's layout holds within the file's size
// (LayOutFrame): it fits the file's view on a 32-bit processor too.
std::size_t InFile(std::uint64_t value) { return static_cast<std::size_t>(value); }

std::uint64_t Digest(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// Calls take(piece) for the pieces of `bytes`, which start at `at` in the file, that lie
// outside the fields left out.
template <typename Take>
void ForEachKeptPiece(std::string_view bytes, std::uint64_t at, const LeftOutFields& leftOut,
                      Take&& take) {
  const std::uint64_t end = at + bytes.size();
  std::uint64_t from = at;
  for (const LeftOutField& field : leftOut) {
    const std::uint64_t fieldEnd = std::uint64_t{field.at} + field.bytes;
    if (field.bytes == 0 || fieldEnd <= from || field.at >= end) {
      continue;
    }
    if (field.at > from) {
      take(bytes.substr(InFile(from - at), InFile(field.at - from)));
    }
    from = std::min(fieldEnd, end);
  }
  if (from < end) {
    take(bytes.substr(InFile(from - at)));
  }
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
  if (file.size() < kTrailerBytes) {
    return found;
  }
  FrameLayout layout;
  found.check = LayOutFrame(file.substr(file.size() - kTrailerBytes), file.size(), layout);
  if (found.check != FrameCheck::kGood) {
    return found;
  }
  found.check = FrameCheck::kDamagedFrame;
  if (Digest(file.substr(InFile(layout.nameAt), InFile(layout.hashedBytes))) !=
      layout.frameDigest) {
    return found;
  }
  // The digest holds, so what follows is what the packer wrote, unless it was made by hand.
  const std::string_view name = file.substr(InFile(layout.nameAt), InFile(layout.nameBytes));
  const std::string_view paddingBytes =
      file.substr(InFile(layout.nameAt + layout.nameBytes), InFile(layout.paddingBytes));
  if (!FrameFieldsHold(layout, leftOut) ||
      paddingBytes.find_first_not_of('\0') != std::string_view::npos || !IsFileNameAlone(name)) {
    return found;
  }
  found.check = FrameCheck::kGood;
  found.payload = Payload{file.substr(InFile(layout.programBytes), InFile(layout.textBytes)),
                          static_cast<std::int32_t>(layout.expectedLength),
                          static_cast<std::int16_t>(layout.expectedChecksum), name};
  found.file = file;
  found.programBytes = layout.programBytes;
  found.textBytes = layout.textBytes;
  found.chunkBytes = layout.chunkBytes;
  found.chunks = InFile(layout.chunks);
  found.digests = file.substr(InFile(layout.digestsAt), InFile(layout.chunks * kDigestBytes));
  found.leftOut = layout.leftOut;
  return found;
}

std::uint64_t DigestOfChunk(std::string_view bytes, std::uint64_t at,
                            const LeftOutFields& leftOut) {
  // Two fields left out cut a chunk into three pieces at most.
  std::array<DigestPiece, std::tuple_size_v<LeftOutFields> + 1> pieces{};
  std::size_t count = 0;
  ForEachKeptPiece(bytes, at, leftOut, [&](std::string_view kept) {
    pieces.at(count++) = {kept.data(), kept.size()};
  });
  return DigestOfPieces(pieces.data(), count);
}

bool ChunkIsWhole(const FoundFrame& frame, std::size_t chunk) {
  const ChunkRange range = RangeOfChunk(frame, chunk);
  return DigestOfChunk(frame.file.substr(InFile(range.begin), InFile(range.end - range.begin)),
                       range.begin,
                       frame.leftOut) == GetNumber(frame.digests, chunk * kDigestBytes, 8);
}

// Tells only which part the chunk belongs to, and checks nothing itself.
FrameCheck DamageOfChunk(const FoundFrame& frame, std::size_t chunk) {
  return RangeOfChunk(frame, chunk).inText ? FrameCheck::kDamagedText : FrameCheck::kDamagedProgram;
}

std::uint64_t ChunkStart(const FoundFrame& frame, std::size_t chunk) {
  return RangeOfChunk(frame, chunk).begin;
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
