// The frame checked on a file read in pieces (the DOS program's way) against the check of the
// whole file: the same verdict for every file, cut short anywhere or with any byte changed,
// whatever the size of the pieces; the constants, the name and where the text lies when good.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "payload/frame.h"
#include "payload/frame_in_pieces.h"

namespace tepimola::payload {
namespace {

using namespace std::string_literals;

const std::string kStub = "MZ a stub\0\xFF"s;
const std::string kText = "%%%%%\n\r\0odd\xFF\n"s;

std::string PackedFile(std::string_view text, std::int32_t length, std::int16_t checksum,
                       std::string_view name) {
  TextHasher hasher;
  hasher.Add(text);
  FrameFields fields;
  fields.textOffset = kStub.size();
  fields.textLength = text.size();
  fields.expectedLength = length;
  fields.expectedChecksum = checksum;
  fields.outputName = name;
  fields.textHash = hasher.Digest();
  return kStub + std::string(text) + FrameTail(fields);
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

FrameOfFile InPieces(std::string_view file, std::size_t pieceBytes, std::size_t nameRoom = 64) {
  StringFile reader(file);
  std::vector<char> buffer(pieceBytes);
  static std::array<char, 64> name;
  return FrameInPieces(reader, buffer, std::span(name).first(nameRoom));
}

TEST(FrameInPieces, GivesTheConstantsTheNameAndWhereTheTextLies) {
  const std::string file = PackedFile(kText, 2147483647, 255, "DIR/OUT.BIN");
  for (const std::size_t pieceBytes : {1U, 3U, 4096U}) {
    const FrameOfFile frame = InPieces(file, pieceBytes);
    ASSERT_EQ(frame.check, FrameCheck::kGood);
    EXPECT_EQ(frame.payload.expectedLength, 2147483647);
    EXPECT_EQ(frame.payload.expectedChecksum, 255);
    EXPECT_EQ(frame.payload.outputName, "DIR/OUT.BIN");
    EXPECT_EQ(frame.nameLength, 11U);
    EXPECT_EQ(frame.textOffset, kStub.size());
    EXPECT_EQ(frame.textLength, kText.size());
  }
  const FrameOfFile empty = InPieces(PackedFile("", 0, 0, "E"), 7);
  ASSERT_EQ(empty.check, FrameCheck::kGood);
  EXPECT_EQ(empty.textLength, 0U);
}

// A name longer than the room is no damage: the caller refuses it by its length.
TEST(FrameInPieces, ANameLongerThanTheRoomIsGivenByItsLength) {
  const FrameOfFile frame = InPieces(PackedFile(kText, 9, 3, "LONGNAME.BIN"), 5, 8);
  ASSERT_EQ(frame.check, FrameCheck::kGood);
  EXPECT_EQ(frame.nameLength, 12U);
  EXPECT_TRUE(frame.payload.outputName.empty());
}

TEST(FrameInPieces, EveryCutAndEveryChangedByteAsTheWholeFilesCheck) {
  const std::string file = PackedFile(kText, 9, 3, "OUT.BIN");
  std::vector<std::string> files;
  for (std::size_t length = 0; length < file.size(); ++length) {
    files.push_back(file.substr(0, length));
  }
  files.push_back(file + "x");
  for (std::size_t at = 0; at < file.size(); ++at) {
    files.push_back(file);
    files.back()[at] = static_cast<char>(files.back()[at] ^ 0x01);
  }
  files.push_back(PackedFile(kText, 0, 3, "OUT.BIN"));
  files.push_back(PackedFile(kText, 9, 256, "OUT.BIN"));
  files.push_back(PackedFile(kText, -1, 3, "OUT.BIN"));
  files.push_back(PackedFile(kText, 9, 3, ""));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FrameCheck whole = PayloadInFrame(files[i]).check;
    for (const std::size_t pieceBytes : {1U, 4096U}) {
      EXPECT_EQ(InPieces(files[i], pieceBytes).check, whole)
          << "file " << i << ", pieces of " << pieceBytes;
    }
  }
}

}  // namespace
}  // namespace tepimola::payload
