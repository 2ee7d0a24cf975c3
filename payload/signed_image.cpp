#include "payload/signed_image.h"

#include <cstddef>

namespace tepimola::payload {

namespace {

// Offsets in the headers, all little-endian (the PE format's own names in the comments).
constexpr std::size_t kAtHeaderOffset = 0x3C;  // e_lfanew, in the DOS header
constexpr std::size_t kCoffHeaderBytes = 24;   // "PE\0\0" and the file header
constexpr std::size_t kAtOptionalSize = 20;    // SizeOfOptionalHeader, from the signature on
constexpr std::size_t kAtChecksum = 64;        // CheckSum, from the optional header on
// NumberOfRvaAndSizes and the data directory, from the optional header on.
constexpr std::size_t kAtDirectoryCount32 = 92;
constexpr std::size_t kAtDirectory32 = 96;
constexpr std::size_t kAtDirectoryCount64 = 108;
constexpr std::size_t kAtDirectory64 = 112;
constexpr std::uint64_t kMagic32 = 0x10B;
constexpr std::uint64_t kMagic64 = 0x20B;
constexpr std::size_t kSecurityDirectory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY
constexpr std::size_t kDirectoryEntryBytes = 8;
constexpr std::uint32_t kChecksumBytes = 4;

std::uint64_t GetNumber(std::string_view from, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(from[at + i])} << (8 * i);
  }
  return value;
}

}  // namespace

std::optional<ImageSignature> SignatureOfImage(std::string_view file) {
  if (file.size() < kAtHeaderOffset + 4 || !file.starts_with("MZ")) {
    return std::nullopt;
  }
  // A field of 4 bytes: a place in the file on a 32-bit processor too.
  const auto header = static_cast<std::size_t>(GetNumber(file, kAtHeaderOffset, 4));
  if (header > file.size() || file.size() - header < kCoffHeaderBytes + 2 ||
      file.substr(header, 4) != std::string_view("PE\0\0", 4)) {
    return std::nullopt;
  }
  const std::uint64_t optionalSize = GetNumber(file, header + kAtOptionalSize, 2);
  const std::size_t optional = header + kCoffHeaderBytes;
  const std::uint64_t magic = GetNumber(file, optional, 2);
  if (magic != kMagic32 && magic != kMagic64) {
    return std::nullopt;
  }
  const std::size_t atCount = magic == kMagic64 ? kAtDirectoryCount64 : kAtDirectoryCount32;
  const std::size_t atDirectory = magic == kMagic64 ? kAtDirectory64 : kAtDirectory32;
  const std::size_t entry = atDirectory + kSecurityDirectory * kDirectoryEntryBytes;
  if (optionalSize < entry + kDirectoryEntryBytes ||
      file.size() - optional < entry + kDirectoryEntryBytes ||
      GetNumber(file, optional + atCount, 4) <= kSecurityDirectory) {
    return std::nullopt;
  }
  ImageSignature signature;
  signature.leftOut = {
      LeftOutField{static_cast<std::uint32_t>(optional + kAtChecksum), kChecksumBytes},
      LeftOutField{static_cast<std::uint32_t>(optional + entry),
                   static_cast<std::uint32_t>(kDirectoryEntryBytes)}};
  signature.tableAt = static_cast<std::uint32_t>(GetNumber(file, optional + entry, 4));
  signature.tableBytes = static_cast<std::uint32_t>(GetNumber(file, optional + entry + 4, 4));
  return signature;
}

std::optional<std::uint64_t> BytesBeforeCertificateTable(std::uint64_t fileBytes,
                                                         const ImageSignature& signature) {
  if (signature.tableAt == 0 && signature.tableBytes == 0) {
    return fileBytes;
  }
  if (signature.tableAt == 0 || signature.tableBytes == 0 || signature.tableAt > fileBytes ||
      signature.tableBytes != fileBytes - signature.tableAt) {
    return std::nullopt;
  }
  return signature.tableAt;
}

std::optional<std::string_view> BeforeCertificateTable(std::string_view file,
                                                       const ImageSignature& signature) {
  const std::optional<std::uint64_t> bytes = BytesBeforeCertificateTable(file.size(), signature);
  if (!bytes) {
    return std::nullopt;
  }
  return file.substr(0, static_cast<std::size_t>(*bytes));
}

}  // namespace tepimola::payload
