// The frame of a packed program: what the packer writes is found again, and a file cut short
// anywhere, or with any byte of its frame or text changed, is refused before it is used.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "payload/frame.h"

namespace tepimola::payload {
namespace {

using namespace std::string_literals;

const std::string kStub = "#!stub, any bytes\0\n"s;
const std::string kText = "%%%%%\n\r\0odd\xFF\n"s;

std::string PackedFile(std::string_view text, std::int32_t length, std::int16_t checksum,
                       std::string_view name) {
  TextHasher hasher;
  // In two pieces: the digest is the same however the text is cut.
  const std::size_t cut = std::min<std::size_t>(text.size(), 3);
  hasher.Add(text.substr(0, cut));
  hasher.Add(text.substr(cut));
  FrameFields fields;
  fields.textOffset = kStub.size();
  fields.textLength = text.size();
  fields.expectedLength = length;
  fields.expectedChecksum = checksum;
  fields.outputName = name;
  fields.textHash = hasher.Digest();
  return kStub + std::string(text) + FrameTail(fields);
}

TEST(Frame, GivesBackTheTextTheConstantsAndTheName) {
  for (const std::int32_t length : {1, 2147483647}) {
    const std::string file = PackedFile(kText, length, 255, "OUT.BIN");
    const FramedPayload framed = PayloadInFrame(file);
    ASSERT_EQ(framed.check, FrameCheck::kGood);
    EXPECT_EQ(framed.payload.text, kText);
    EXPECT_EQ(framed.payload.expectedLength, length);
    EXPECT_EQ(framed.payload.expectedChecksum, 255);
    EXPECT_EQ(framed.payload.outputName, "OUT.BIN");
  }
  const FramedPayload empty = PayloadInFrame(PackedFile("", 0, 0, "E"));
  ASSERT_EQ(empty.check, FrameCheck::kGood);
  EXPECT_TRUE(empty.payload.text.empty());
}

TEST(Frame, AFileCutShortAnywhereIsADamagedFrame) {
  const std::string file = PackedFile(kText, 9, 3, "OUT.BIN");
  for (std::size_t length = 0; length < file.size(); ++length) {
    EXPECT_EQ(PayloadInFrame(std::string_view(file).substr(0, length)).check,
              FrameCheck::kDamagedFrame)
        << "cut to " << length << " bytes";
  }
  // Bytes after the frame hide it just as well.
  EXPECT_EQ(PayloadInFrame(file + "x").check, FrameCheck::kDamagedFrame);
}

TEST(Frame, AnyChangedByteOfTheFrameOrTextIsFound) {
  const std::string file = PackedFile(kText, 9, 3, "OUT.BIN");
  for (std::size_t at = kStub.size(); at < file.size(); ++at) {
    std::string changed = file;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    const FrameCheck expected =
        at < kStub.size() + kText.size() ? FrameCheck::kDamagedText : FrameCheck::kDamagedFrame;
    EXPECT_EQ(PayloadInFrame(changed).check, expected) << "byte " << at;
  }
}

// Fields that no packer writes are refused even when the frame's digest holds.
TEST(Frame, FieldsOutOfTheirRangesAreADamagedFrame) {
  EXPECT_EQ(PayloadInFrame(PackedFile(kText, 0, 3, "OUT.BIN")).check, FrameCheck::kDamagedFrame)
      << "a text needs a length to divide by";
  EXPECT_EQ(PayloadInFrame(PackedFile(kText, 9, 256, "OUT.BIN")).check, FrameCheck::kDamagedFrame);
  EXPECT_EQ(PayloadInFrame(PackedFile(kText, -1, 3, "OUT.BIN")).check, FrameCheck::kDamagedFrame);
  EXPECT_EQ(PayloadInFrame(PackedFile(kText, 9, 3, "")).check, FrameCheck::kDamagedFrame);
}

// The packer writes a file name alone; a separator of either system is damage, even under a
// frame digest that holds, never a directory to write into.
TEST(Frame, ANameWithADirectoryPartIsADamagedFrame) {
  for (const char* name : {"sub/x.bin", "sub\\x.bin", "/x.bin", "x/", "../x"}) {
    EXPECT_EQ(PayloadInFrame(PackedFile(kText, 9, 3, name)).check, FrameCheck::kDamagedFrame)
        << name;
  }
}

}  // namespace
}  // namespace tepimola::payload
