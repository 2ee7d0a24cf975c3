// The frame checked on a file read in pieces, as the DOS program reads itself: what it gives
// when good (frame_test.cpp holds its verdicts to the whole file's for every cut and change).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "payload/frame.h"
#include "payload/frame_in_pieces.h"

namespace tepimola::payload {
namespace {

using namespace std::string_literals;

const std::string kStub = "MZ a stub\0\xFF"s;
const std::string kText = "%%%%%\n\r\0odd\xFF\n"s;

std::string PackedFile(std::string_view name) {
  ChunkDigests digests(4, {});
  digests.Add(kStub);
  digests.EndPart();
  digests.Add(kText);
  digests.EndPart();
  FrameFields fields;
  fields.textOffset = kStub.size();
  fields.textLength = kText.size();
  fields.expectedLength = 2147483647;
  fields.expectedChecksum = 255;
  fields.outputName = name;
  fields.chunkBytes = 4;
  fields.chunkDigests = digests.Digests();
  return kStub + kText + FrameTail(fields);
}

class StringFile final : public FileInPieces {
 public:
  explicit StringFile(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> into) override {
    const std::string_view part =
        bytes_.substr(std::min<std::uint64_t>(offset, bytes_.size()), into.size());
    std::copy(part.begin(), part.end(), into.begin());
    return part.size();
  }

 private:
  std::string_view bytes_;
};

TEST(FrameInPieces, GivesTheConstantsTheNameAndWhereTheTextLies) {
  const std::string file = PackedFile("OUT.BIN");
  for (const std::size_t pieceBytes : {1U, 3U, 4096U}) {
    StringFile reader(file);
    std::string buffer(pieceBytes, '\0');
    std::array<char, 16> name{};
    const FrameOfFile frame = FrameInPieces(reader, buffer, name);
    ASSERT_EQ(frame.check, FrameCheck::kGood);
    EXPECT_EQ(frame.payload.expectedLength, 2147483647);
    EXPECT_EQ(frame.payload.expectedChecksum, 255);
    EXPECT_EQ(frame.payload.outputName, "OUT.BIN");
    EXPECT_EQ(frame.nameLength, 7U);
    EXPECT_EQ(frame.textOffset, kStub.size());
    EXPECT_EQ(frame.textLength, kText.size());
  }
}

// A name longer than the room is no damage: the caller refuses it by its length.
TEST(FrameInPieces, ANameLongerThanTheRoomIsGivenByItsLength) {
  const std::string file = PackedFile("LONGNAME.BIN");
  StringFile reader(file);
  std::array<char, 8> buffer{};
  std::array<char, 8> name{};
  const FrameOfFile frame = FrameInPieces(reader, buffer, name);
  ASSERT_EQ(frame.check, FrameCheck::kGood);
  EXPECT_EQ(frame.nameLength, 12U);
  EXPECT_TRUE(frame.payload.outputName.empty());
}

}  // namespace
}  // namespace tepimola::payload
