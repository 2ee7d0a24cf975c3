#include "pack/icon_file.h"

#include <optional>
#include <span>

#include "pack/icon_image.h"
#include "pack/input_file.h"
#include "pack/pack_request.h"
#include "pack/shown_name.h"

namespace tepimola::tools {

namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = value << 8U | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

IconReading Refused(std::string why) { return {{}, std::move(why)}; }

}  // namespace

IconReading ReadIcon(std::string_view file) {
  if (file.empty()) {
    return Refused("is empty; an icon file holds one image or more");
  }
  if (file.size() > kLargestIconFile) {
    return Refused("holds more than " + std::to_string(kLargestIconFile) +
                   " bytes, too large for the icon of a program");
  }
  if (file.size() < kHeaderBytes || Little(file, 0, 2) != 0 || Little(file, 2, 2) != 1) {
    return Refused("is no icon file (.ico): it does not start as one");
  }
  const std::size_t count = Little(file, 4, 2);
  if (count == 0) {
    return Refused("is an icon file without an image");
  }
  if (file.size() < kHeaderBytes + count * kEntryBytes) {
    return Refused("is cut short: its list of " + std::to_string(count) +
                   " images does not fit in it");
  }
  IconReading reading;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderBytes + i * kEntryBytes;
    const std::uint32_t bytes = Little(file, entry + 8, 4);
    const std::uint32_t at = Little(file, entry + 12, 4);
    const std::string number = "image " + std::to_string(i + 1);
    if (bytes == 0) {
      return Refused("is damaged: its " + number + " is empty");
    }
    if (at < kHeaderBytes + count * kEntryBytes || at > file.size() || bytes > file.size() - at) {
      return Refused("is cut short or damaged: its " + number + " lies outside it");
    }
    IconImage image;
    image.width = static_cast<std::uint8_t>(file[entry]);
    image.height = static_cast<std::uint8_t>(file[entry + 1]);
    image.colors = static_cast<std::uint8_t>(file[entry + 2]);
    image.planes = static_cast<std::uint16_t>(Little(file, entry + 4, 2));
    image.bitCount = static_cast<std::uint16_t>(Little(file, entry + 6, 2));
    image.bytes = std::string(file.substr(at, bytes));
    const bool png = image.bytes.starts_with(kPngSignature);
    if (const std::optional<ImageRefusal> why =
            png ? PngRefusal(image.bytes) : BitmapRefusal(image.bytes)) {
      return Refused(std::string(why->cutShort ? "is cut short" : "is damaged") + ": its " +
                     number + (png ? ", a PNG image, " : ", a bitmap, ") + why->what);
    }
    // Some icon files leave the planes and the depth to the image: the group names them, so
    // that Windows picks the image for the depth it shows.
    if (image.planes == 0) {
      image.planes = 1;
    }
    if (image.bitCount == 0) {
      image.bitCount = png ? 32 : static_cast<std::uint16_t>(Little(image.bytes, 14, 2));
    }
    reading.images.push_back(std::move(image));
  }
  return reading;
}

std::vector<IconImage> LoadIcon(const std::string& path, PackerCalls& calls) {
  InputFile input(path, calls);
  std::string file;
  std::string chunk(std::size_t{1} << 16, '\0');
  for (;;) {
    const std::size_t got =
        input.Read(std::span(reinterpret_cast<unsigned char*>(chunk.data()), chunk.size()));
    file.append(chunk, 0, got);
    // One byte past the limit is enough to refuse it.
    if (got < chunk.size() || file.size() > kLargestIconFile) {
      break;
    }
  }
  IconReading reading = ReadIcon(file);
  if (!reading.refusal.empty()) {
    throw PackFailure{"--icon " + Shown(path) + ": " + reading.refusal};
  }
  return std::move(reading.images);
}

}  // namespace tepimola::tools
