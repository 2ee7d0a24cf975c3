#pragma once

// The file the packer reads, in large pieces, with what the system says about it.

#include <sys/stat.h>

#include <cstddef>
#include <span>
#include <string>

namespace tepimola::tools {

class InputFile {
 public:
  // Opens `path` for reading; a refusal or a directory throws PackFailure.
  explicit InputFile(std::string path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const struct stat& Status() const { return status_; }
  const std::string& Path() const { return path_; }
  // Fills `into` as far as the file goes: fewer bytes only at its end.
  std::size_t Read(std::span<unsigned char> into);

 private:
  std::string path_;
  int fd_ = -1;
  struct stat status_ = {};
};

}  // namespace tepimola::tools
