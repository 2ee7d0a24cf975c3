#pragma once

// Where a signer writes into a Windows program (a PE image) when it signs it: the image's
// checksum field and its security directory entry, which it rewrites, and the certificate
// table that entry names, which it appends. A signature's digest leaves out exactly these, so
// a packed program's own check leaves them out too and signing changes nothing it checks.

#include <cstdint>
#include <optional>
#include <string_view>

#include "payload/frame.h"

namespace tepimola::payload {

struct ImageSignature {
  LeftOutFields leftOut{};  // the checksum field, then the security directory entry
  // What the security directory entry says: where the certificate table starts in the file
  // and how long it is; both 0 when the program is not signed.
  std::uint32_t tableAt = 0;
  std::uint32_t tableBytes = 0;
};

// The fields of a PE image's headers that signing touches; nothing when the file is no PE
// image or its headers do not fit in it.
std::optional<ImageSignature> SignatureOfImage(std::string_view file);

// The file before its certificate table, where a packed program's frame ends: the whole file
// when it is not signed. Nothing when the table the entry names does not end the file.
std::optional<std::string_view> BeforeCertificateTable(std::string_view file,
                                                       const ImageSignature& signature);
// The same for a file of `fileBytes` seen in windows: the bytes before its certificate table.
std::optional<std::uint64_t> BytesBeforeCertificateTable(std::uint64_t fileBytes,
                                                         const ImageSignature& signature);

}  // namespace tepimola::payload
