#include "pack/report_stream.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "pack/pack_request.h"

namespace tepimola::tools {

namespace {

// The errno of a refused write, taken at once: any call after it may set another. A stream in
// error without one still failed.
int Refusal() { return errno != 0 ? errno : EIO; }

}  // namespace

void ReportStream::Put(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() && refused_ == 0) {
    refused_ = Refusal();
  }
}

void ReportStream::Finish() {
  errno = 0;
  if (std::fflush(out_) != 0 && refused_ == 0) {
    refused_ = Refusal();
  }
  if (refused_ == 0 && std::ferror(out_) != 0) {
    refused_ = EIO;
  }
  if (refused_ != 0) {
    throw PackFailure{std::string("standard output: cannot write: ") +
                      (refused_ == EBADF ? "it is closed" : std::strerror(refused_))};
  }
}

}  // namespace tepimola::tools
