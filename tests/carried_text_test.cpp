// A packed program's text read a second time, to be decoded, after its check: given as it was
// checked, and, where the system does not hold the file from writers, each window's chunks
// checked again, so that a text changed between the two readings ends the run with error 5.

#include "services/file/carried_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "payload/frame.h"
#include "payload/frame_in_windows.h"
#include "services/failure/code_sites.h"
#include "services/failure/failure.h"

namespace tepimola::services {
namespace {

const std::string kStub = "stub bytes";

std::string PackedFile(const std::string& text, std::uint32_t chunkBytes) {
  payload::ChunkDigests digests(chunkBytes, {});
  digests.Add(kStub);
  digests.EndPart();
  digests.Add(text);
  digests.EndPart();
  payload::FrameFields fields;
  fields.textOffset = kStub.size();
  fields.textLength = text.size();
  fields.expectedLength = 1;
  fields.expectedChecksum = 0;
  fields.outputName = "OUT.BIN";
  fields.chunkBytes = chunkBytes;
  fields.chunkDigests = digests.Digests();
  return kStub + text + payload::FrameTail(fields);
}

// The file in memory, changeable between the two readings.
class StringWindows final : public payload::FileWindows {
 public:
  explicit StringWindows(std::string file) : bytes(std::move(file)) {}
  std::uint64_t Size() override { return bytes.size(); }
  std::string_view View(std::uint64_t offset, std::size_t length) override {
    return std::string_view(bytes).substr(static_cast<std::size_t>(offset), length);
  }
  void Release() override {}
  void End() override { ended = true; }

  std::string bytes;
  bool ended = false;
};

// The whole text as the decoder takes it: each window from where the last one began, plus one.
std::string ReadAll(CarriedText& text) {
  std::string all;
  for (std::uint64_t at = 0; at < text.Length();) {
    const std::string_view window = text.From(at);
    EXPECT_FALSE(window.empty());
    // A decoder takes less than a window where a line runs on: half of it, here.
    const std::size_t taken = window.size() > 1 ? window.size() / 2 : 1;
    all.append(window.substr(0, taken));
    at += taken;
  }
  EXPECT_TRUE(text.From(text.Length()).empty());
  return all;
}

TEST(CarriedText, IsTheCheckedTextHeldOrNotAndAChangeSinceTheCheckIsError5WhereNotHeld) {
  const std::string text = std::string(3000, '%') + "\n" + std::string(70000, '&');
  for (const std::uint32_t chunkBytes : {1U, 700U, 1U << 20}) {
    for (const bool held : {true, false}) {
      SCOPED_TRACE(std::to_string(chunkBytes) + (held ? ", held" : ", not held"));
      StringWindows file(PackedFile(text, chunkBytes));
      payload::FrameInWindows frame = payload::CheckFrameInWindows(file, {}, 2, !held);
      ASSERT_EQ(frame.check, payload::FrameCheck::kGood);
      CarriedText carried(file, frame, held);
      EXPECT_EQ(ReadAll(carried), text);
      EXPECT_TRUE(file.ended);
      const payload::Payload payload = carried.AsPayload();
      EXPECT_EQ(payload.outputName, "OUT.BIN");
      EXPECT_EQ(payload.windows, &carried);

      // A byte of the text changed after the check.
      file.bytes[kStub.size() + 50000] ^= 1;
      CarriedText changed(file, std::move(frame), held);
      if (held) {
        EXPECT_NE(ReadAll(changed), text);
        continue;
      }
      try {
        (void)ReadAll(changed);
        ADD_FAILURE() << "the changed text was given";
      } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.errorNumber, 5);
        EXPECT_EQ(failure.site, sites::kCarriedText);
      }
    }
  }
}

}  // namespace
}  // namespace tepimola::services
