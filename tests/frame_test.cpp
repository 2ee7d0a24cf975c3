// The frame of a packed program: what the packer writes is found again, and a file cut short
// anywhere, or with any byte of its program, text or frame changed, is refused before it is
// used, whether its chunks are checked in order or on several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "payload/chunk_digest.h"
#include "payload/frame.h"
#include "payload/frame_in_pieces.h"
#include "payload/frame_in_windows.h"
#include "payload/frame_on_threads.h"

namespace tepimola::payload {
namespace {

using namespace std::string_literals;

const std::string kStub = "#!stub, any bytes\0\n"s;
const std::string kText = "%%%%%\n\r\0odd\xFF\n"s;
// Small chunks, so that the program and the text are each cut into several.
constexpr std::uint32_t kSmallChunks = 5;
// Bytes of the stub a signer would rewrite.
const LeftOutFields kSignerFields = {LeftOutField{3, 2}, LeftOutField{9, 4}};

struct Packing {
  std::string_view text = kText;
  std::int32_t length = 9;
  std::int16_t checksum = 3;
  std::string_view name = "OUT.BIN";
  std::uint32_t chunkBytes = kSmallChunks;
  LeftOutFields leftOut{};
};

std::string PackedFile(const Packing& p) {
  // A frame that claims chunks of no bytes has them digested as chunks of one.
  ChunkDigests digests(p.chunkBytes, p.leftOut);
  // In pieces that cross the chunks' bounds: the digests are the same however it is cut.
  digests.Add(std::string_view(kStub).substr(0, 7));
  digests.Add(std::string_view(kStub).substr(7));
  digests.EndPart();
  for (const char c : p.text) {
    digests.Add(std::string_view(&c, 1));
  }
  digests.EndPart();
  FrameFields fields;
  fields.textOffset = kStub.size();
  fields.textLength = p.text.size();
  fields.expectedLength = p.length;
  fields.expectedChecksum = p.checksum;
  fields.outputName = p.name;
  fields.chunkBytes = p.chunkBytes;
  fields.leftOut = p.leftOut;
  fields.chunkDigests = digests.Digests();
  return kStub + std::string(p.text) + FrameTail(fields);
}

// A file in memory, read as DOS reads one: at most what is asked, from anywhere.
class StringFile final : public FileInPieces {
 public:
  explicit StringFile(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> into) override {
    if (offset >= bytes_.size()) {
      return 0;
    }
    const std::string_view part = bytes_.substr(offset, into.size());
    std::copy(part.begin(), part.end(), into.begin());
    return part.size();
  }

 private:
  std::string_view bytes_;
};

// A file in memory seen a window at a time, as a packed program sees its own: one view at a
// time, none longer than a window.
class StringWindows final : public FileWindows {
 public:
  // With `reads`, the chunks are read on the checking threads rather than viewed; a read that
  // reaches `refusedAt` is refused with EIO.
  explicit StringWindows(std::string_view bytes, bool reads = false,
                         std::uint64_t refusedAt = std::numeric_limits<std::uint64_t>::max())
      : bytes_(bytes), reads_(reads), refusedAt_(refusedAt) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::string_view View(std::uint64_t offset, std::size_t length) override {
    EXPECT_LE(length, kWindowBytes);
    EXPECT_LE(offset + length, bytes_.size());
    ++views;
    return bytes_.substr(static_cast<std::size_t>(offset), length);
  }
  void Release() override {}
  void End() override { ended = true; }
  bool ReadsAnywhere() override { return reads_; }
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t length, int& error) override {
    EXPECT_LE(length, kLongestChunk);
    error = 0;
    const std::size_t had = bytes_.size() - std::min<std::size_t>(offset, bytes_.size());
    std::size_t done = std::min(length, had);
    if (offset + done > refusedAt_) {
      done = static_cast<std::size_t>(std::max(offset, refusedAt_) - offset);
      error = EIO;
    }
    bytes_.copy(into, done, static_cast<std::size_t>(offset));
    return done;
  }
  void ReadRefused(int error) override { refused = error; }

  int views = 0;
  bool ended = false;
  std::atomic<int> refused{0};

 private:
  std::string_view bytes_;
  bool reads_;
  std::uint64_t refusedAt_;
};

// In order, on several threads, a window at a time, and read in pieces of any size where
// nothing is left out (as the DOS program reads itself): the same answer.
FrameCheck CheckOf(std::string_view file, const LeftOutFields& leftOut = {}) {
  const FramedPayload inOrder = PayloadInFrame(file, leftOut);
  for (const auto& [threads, reads] :
       {std::pair{0U, false}, std::pair{1U, false}, std::pair{3U, false}, std::pair{1U, true},
        std::pair{3U, true}}) {
    StringWindows windows(file, reads);
    const FrameInWindows found = CheckFrameInWindows(windows, leftOut, threads, true);
    EXPECT_EQ(found.check, inOrder.check)
        << "in windows, " << threads << " threads" << (reads ? ", chunks read" : "");
    EXPECT_EQ(windows.refused, 0);
    if (found.check == FrameCheck::kGood) {
      EXPECT_EQ(found.outputName, inOrder.payload.outputName);
      EXPECT_EQ(file.substr(found.textOffset, found.textLength), inOrder.payload.text);
      EXPECT_EQ(found.expectedLength, inOrder.payload.expectedLength);
      EXPECT_EQ(found.expectedChecksum, inOrder.payload.expectedChecksum);
    }
  }
  for (const unsigned threads : {0U, 1U, 3U, 16U}) {
    EXPECT_EQ(PayloadInFrameOnThreads(file, leftOut, threads).check, inOrder.check)
        << threads << " threads";
  }
  if (leftOut == LeftOutFields{}) {
    for (const std::size_t pieceBytes : {1U, 3U, 4096U}) {
      StringFile reader(file);
      std::string buffer(pieceBytes, '\0');
      std::array<char, kLongestFrameName> name{};
      EXPECT_EQ(FrameInPieces(reader, buffer, name).check, inOrder.check)
          << "in pieces of " << pieceBytes;
    }
  }
  return inOrder.check;
}

TEST(Frame, GivesBackTheTextTheConstantsAndTheName) {
  for (const std::uint32_t chunkBytes : {1U, kSmallChunks, kChunkBytes}) {
    for (const std::int32_t length : {1, 2147483647}) {
      Packing p;
      p.length = length;
      p.checksum = 255;
      p.name = "OUT.BIN";
      p.chunkBytes = chunkBytes;
      const std::string file = PackedFile(p);
      EXPECT_EQ(file.size() % kFrameAlignment, 0U);
      const FramedPayload framed = PayloadInFrameOnThreads(file, {}, 4);
      ASSERT_EQ(framed.check, FrameCheck::kGood) << chunkBytes;
      EXPECT_EQ(framed.payload.text, kText);
      EXPECT_EQ(framed.payload.expectedLength, length);
      EXPECT_EQ(framed.payload.expectedChecksum, 255);
      EXPECT_EQ(framed.payload.outputName, "OUT.BIN");
    }
  }
  Packing empty;
  empty.text = "";
  empty.length = 0;
  const FramedPayload framed = PayloadInFrame(PackedFile(empty));
  ASSERT_EQ(framed.check, FrameCheck::kGood);
  EXPECT_TRUE(framed.payload.text.empty());
}

TEST(Frame, AFileCutShortAnywhereIsADamagedFrame) {
  const std::string file = PackedFile({});
  for (std::size_t length = 0; length < file.size(); ++length) {
    EXPECT_EQ(CheckOf(std::string_view(file).substr(0, length)), FrameCheck::kDamagedFrame)
        << "cut to " << length << " bytes";
  }
  // Bytes after the frame hide it just as well.
  EXPECT_EQ(CheckOf(file + "x"), FrameCheck::kDamagedFrame);
}

TEST(Frame, AnyChangedByteOfTheProgramTheTextOrTheFrameIsFound) {
  const std::string file = PackedFile({});
  for (std::size_t at = 0; at < file.size(); ++at) {
    for (const char flip : {'\x01', '\x80'}) {
      std::string changed = file;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      FrameCheck expected = FrameCheck::kDamagedFrame;
      if (at < kStub.size()) {
        expected = FrameCheck::kDamagedProgram;
      } else if (at < kStub.size() + kText.size()) {
        expected = FrameCheck::kDamagedText;
      } else if (at == file.size() - 1) {
        expected = FrameCheck::kOtherVersion;  // the version, last in the magic
      }
      EXPECT_EQ(CheckOf(changed), expected) << "byte " << at;
    }
  }
}

TEST(Frame, TheFieldsASignerRewritesAreLeftOutAndNothingElse) {
  Packing p;
  p.leftOut = kSignerFields;
  const std::string file = PackedFile(p);
  ASSERT_EQ(CheckOf(file, kSignerFields), FrameCheck::kGood);
  for (std::size_t at = 0; at < kStub.size(); ++at) {
    std::string changed = file;
    changed[at] = static_cast<char>(changed[at] ^ 0x55);
    const bool leftOut = (at >= 3 && at < 5) || (at >= 9 && at < 13);
    EXPECT_EQ(CheckOf(changed, kSignerFields),
              leftOut ? FrameCheck::kGood : FrameCheck::kDamagedProgram)
        << "byte " << at;
  }
  // A reader that leaves out other fields than the packer did trusts nothing.
  EXPECT_EQ(CheckOf(file), FrameCheck::kDamagedFrame);
  EXPECT_EQ(CheckOf(PackedFile({}), kSignerFields), FrameCheck::kDamagedFrame);
}

// Fields that no packer writes are refused even when the frame's digest holds.
TEST(Frame, FieldsOutOfTheirRangesAreADamagedFrame) {
  const auto packed = [](auto change) {
    Packing p;
    change(p);
    return CheckOf(PackedFile(p), p.leftOut);
  };
  EXPECT_EQ(packed([](Packing& p) { p.length = 0; }), FrameCheck::kDamagedFrame)
      << "a text needs a length to divide by";
  EXPECT_EQ(packed([](Packing& p) { p.checksum = 256; }), FrameCheck::kDamagedFrame);
  EXPECT_EQ(packed([](Packing& p) { p.length = -1; }), FrameCheck::kDamagedFrame);
  EXPECT_EQ(packed([](Packing& p) { p.name = ""; }), FrameCheck::kDamagedFrame);
  EXPECT_EQ(packed([](Packing& p) { p.chunkBytes = 0; }), FrameCheck::kDamagedFrame);
  EXPECT_EQ(packed([](Packing& p) {
              p.leftOut = {LeftOutField{17, 4}, {}};
            }),
            FrameCheck::kDamagedFrame)
      << "a field left out past the program";
  EXPECT_EQ(packed([](Packing& p) {
              p.leftOut = {kSignerFields[1], kSignerFields[0]};
            }),
            FrameCheck::kDamagedFrame)
      << "fields left out out of order";
}

TEST(Frame, AFrameOfAnotherVersionIsToldApart) {
  std::string file = PackedFile({});
  file.back() = '1';
  EXPECT_EQ(CheckOf(file), FrameCheck::kOtherVersion);
  // The first frame's trailer was 48 bytes long: a program it ends is refused as well.
  EXPECT_EQ(CheckOf(kStub + kText + std::string(40, '\0') + "TPMLPAK1"), FrameCheck::kOtherVersion);
}

// The packer writes a file name alone; a separator of either system is damage, even under a
// frame digest that holds, never a directory to write into.
TEST(Frame, ANameWithADirectoryPartIsADamagedFrame) {
  for (const char* name : {"sub/x.bin", "sub\\x.bin", "/x.bin", "x/", "../x"}) {
    Packing p;
    p.name = name;
    EXPECT_EQ(PayloadInFrame(PackedFile(p)).check, FrameCheck::kDamagedFrame) << name;
  }
}

// A frame made by hand with a byte of its padding set and its digest made to match: the
// padding is zeros, so this is damage, in every form of the check.
TEST(Frame, PaddingThatIsNotZeroIsADamagedFrameUnderADigestThatHolds) {
  Packing p;
  p.name = "OUT.B";
  const std::string file = PackedFile(p);
  const auto number = [&](std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
      value = value << 8 | static_cast<unsigned char>(file[file.size() - 64 + at + i]);
    }
    return value;
  };
  const std::size_t padding = number(28, 4);
  const std::size_t nameAt = number(0, 8) + number(8, 8);
  const std::size_t paddingAt = nameAt + p.name.size();
  ASSERT_GT(padding, 1U) << "the name is chosen to leave padding";
  // The frame's digest over the name, the padding, the chunks' digests and the trailer to 48.
  const auto withDigestMade = [&](std::string changed) {
    const DigestPiece hashed{changed.data() + nameAt, changed.size() - 16 - nameAt};
    std::uint64_t digest = DigestOfPieces(&hashed, 1);
    for (std::size_t i = 0; i < 8; ++i, digest >>= 8) {
      changed[changed.size() - 16 + i] = static_cast<char>(digest & 0xFF);
    }
    return changed;
  };
  ASSERT_EQ(CheckOf(withDigestMade(file)), FrameCheck::kGood) << "the digest is made right";
  for (std::size_t at = paddingAt; at < paddingAt + padding; ++at) {
    for (const char value : {'\x01', '\x80', ' '}) {
      std::string changed = file;
      changed[at] = value;
      EXPECT_EQ(CheckOf(withDigestMade(changed)), FrameCheck::kDamagedFrame)
          << "padding byte " << at - paddingAt << " set to " << int{value};
    }
  }
}

// Chunks of one byte: a window holds a few thousand of them, so the text spans many windows,
// and a changed byte on either side of a window's edge is found in its own window.
TEST(Frame, InWindowsOfManyChunksEveryChangedByteIsFound) {
  std::string text(10000, '%');
  const std::string file = PackedFile({.text = text, .chunkBytes = 1});
  ASSERT_EQ(CheckOf(file), FrameCheck::kGood);
  for (const std::size_t at : {std::size_t{0}, std::size_t{4095}, std::size_t{4096},
                               std::size_t{8191}, std::size_t{9999}}) {
    std::string changed = file;
    changed[kStub.size() + at] ^= 1;
    EXPECT_EQ(CheckOf(changed), FrameCheck::kDamagedText) << at;
  }
}

// Chunks read on the checking threads: a read the system refuses is reported once, on the
// calling thread, and the check does not pass, wherever the refusal falls.
TEST(Frame, AChunkWhoseReadIsRefusedIsReportedAndNotTakenForWhole) {
  const std::string text(5000, '%');
  const std::string file = PackedFile({.text = text, .chunkBytes = 64});
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{kStub.size() + 100},
                                 std::uint64_t{kStub.size() + text.size() - 1}}) {
    for (const unsigned threads : {1U, 4U}) {
      StringWindows windows(file, true, at);
      EXPECT_NE(CheckFrameInWindows(windows, {}, threads, false).check, FrameCheck::kGood)
          << at << ", " << threads << " threads";
      EXPECT_EQ(windows.refused, EIO) << at << ", " << threads << " threads";
    }
  }
}

// A chunk or a frame longer than a window of a reader that sees its file a window at a time
// is refused by every reader alike (no packer writes one).
TEST(Frame, AChunkOrAFrameLongerThanAWindowIsADamagedFrame) {
  EXPECT_EQ(CheckOf(PackedFile({.chunkBytes = kLongestChunk})), FrameCheck::kGood);
  EXPECT_EQ(CheckOf(PackedFile({.chunkBytes = kLongestChunk + 1})), FrameCheck::kDamagedFrame);
  // Chunks of one byte: 8 bytes of digest for each byte of the text.
  const std::string text(kLongestFrame / 8 + 1, '%');
  const std::string file = PackedFile({.text = text, .chunkBytes = 1});
  EXPECT_EQ(PayloadInFrame(file).check, FrameCheck::kDamagedFrame);
  StringWindows windows(file);
  EXPECT_EQ(CheckFrameInWindows(windows, {}, 2, false).check, FrameCheck::kDamagedFrame);
}

}  // namespace
}  // namespace tepimola::payload
