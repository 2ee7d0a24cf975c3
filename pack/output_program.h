#pragma once

// The packed program (or a file --extract writes) as it is written. For a name, an unnamed
// file in OUTPUT's directory (O_TMPFILE) that gets OUTPUT's name only when complete and on the
// disk, with its mode (a program's 0777, an extracted file's 0666) less the umask; until then
// OUTPUT is untouched, and nothing is left behind by a refusal or by any signal, SIGKILL
// included. Where the file system has no unnamed files, a named temporary file beside OUTPUT
// takes its place, removed on a refusal and on SIGINT, SIGTERM or SIGHUP. For "-", standard
// output, as the bytes come.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/packer_calls.h"

namespace tepimola::tools {

class OutputProgram {
 public:
  // Makes the file to write through `calls`; a refusal throws PackFailure naming OUTPUT.
  OutputProgram(std::string output, PackerCalls& calls, mode_t mode = 0777);
  OutputProgram(const OutputProgram&) = delete;
  OutputProgram& operator=(const OutputProgram&) = delete;
  // Removes what was written unless Commit succeeded.
  ~OutputProgram();

  // Bytes to a file are gathered and written in pieces that end at its 2 MiB boundaries: the
  // system's cache then holds the program in pages of 2 MiB, which its run maps and reads at
  // far less cost than small ones.
  void Write(std::string_view bytes);
  // Writes over bytes written before, at offset `at`. Standard output is left as it went out.
  void WriteAt(std::uint64_t at, std::string_view bytes);
  // Puts the file on the disk and gives it OUTPUT's name, then puts the directory on the disk.
  void Commit();

 private:
  [[noreturn]] void Fail(std::string_view what, int error) const;
  void WriteAll(std::string_view bytes);
  // The gathered bytes written.
  void Flush();
  void CreateNamed();
  // Gives the complete file a name in the directory: OUTPUT's own, or a temporary one.
  bool Link(const std::string& name);
  // Renames the temporary file, if there is one, to OUTPUT; the signals are held.
  void Rename();
  void Release();

  std::string output_;
  PackerCalls& calls_;
  mode_t mode_;
  std::string base_;  // OUTPUT's last component
  int directory_ = -1;
  int fd_ = -1;
  bool toStandardOutput_ = false;
  bool unnamed_ = false;
  std::string temporary_;  // the named temporary file, in the directory
  std::string gathered_;   // bytes not yet written, from a 2 MiB boundary of the file on
};

}  // namespace tepimola::tools
