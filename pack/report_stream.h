#pragma once

// What the packer says on standard output (its help, its version, --check's lines), and why it
// could not: a full disk or a closed descriptor there is one line on standard error, status 1,
// never a silent failure.

#include <cstdio>
#include <string_view>

namespace tepimola::tools {

class ReportStream {
 public:
  explicit ReportStream(std::FILE* out) : out_(out) {}

  // Remembers the first refusal; the rest still goes out, as far as it can.
  void Put(std::string_view text);
  // Flushes; when any write was refused, throws PackFailure naming standard output and why.
  void Finish();

 private:
  std::FILE* out_;
  int refused_ = 0;
};

}  // namespace tepimola::tools
