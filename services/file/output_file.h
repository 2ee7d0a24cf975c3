#pragma once

// services/file: the output file, the names it is opened by, and what each refusal of the file
// system means to the user (errno_mapping.h). Never touches the console.
//
// Files opened for sequential output, by file number. Appended bytes collect in a buffer of
// record length and go to the file a whole buffer at a time; every refusal of the file system
// raises its error number (see errno_mapping.h).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/errno_mapping.h"
#include "services/system/system_calls.h"

namespace tepimola::services {

class OutputFile {
 public:
  static constexpr int kHighestFileNumber = 255;

  explicit OutputFile(SystemCalls& system);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes what is still open without writing it out: close all is the orderly way.
  ~OutputFile();

  // Opens `name` (relative names against the current directory) for writing under `number`,
  // creating it when it does not exist. An existing file is cut only by the first write.
  void Open(int number, std::string_view name, std::int16_t recordLength);

  // Adds one byte, unchanged, at the end of the file's content.
  void Append(int number, unsigned char byte) {
    Record& record = OpenRecord(number);
    if (record.fill == record.size) {
      WriteBuffer(number, record);
    }
    record.buffer[record.fill++] = byte;
  }

  // Bulk append: adds the bytes in order exactly as that many single Appends would, so the
  // file sees the same writes at the same points (a full buffer goes out only when another
  // byte comes). A failing write leaves the bytes after it unappended.
  void AppendBytes(int number, const unsigned char* bytes, std::size_t count) {
    Record& record = OpenRecord(number);
    while (count > 0) {
      if (record.fill == record.size) {
        WriteBuffer(number, record);
      }
      const std::size_t take = std::min(count, record.size - record.fill);
      std::memcpy(record.buffer.get() + record.fill, bytes, take);
      record.fill += take;
      bytes += take;
      count -= take;
    }
  }

  // Writes out every open file's buffer, moves to its end and closes it. A file whose write was
  // refused stays open with an empty buffer; a full disk, a failed move or a failed close
  // releases it first. Either way, calling this again after a failure finishes the rest.
  void CloseAll();

  bool IsOpen(int number) const {
    return number >= 1 && number <= kHighestFileNumber && records_[Slot(number)] != nullptr;
  }

 private:
  struct Record {
    int handle = -1;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t size = 0;  // record length
    std::size_t fill = 0;  // bytes of buffer still owed to the file
    bool truncatePending = true;
    std::string resolvedName;
  };

  static std::size_t Slot(int number) { return static_cast<std::size_t>(number); }

  Record& OpenRecord(int number) {
    if (!IsOpen(number)) {
      Fail(kBadFileNameOrNumber, sites::kAppendFileNumber);
    }
    return *records_[Slot(number)];
  }

  // Opens `path` (as the system should take it, see OpenableName) for writing, creating it
  // when it does not exist, and takes the file over. Nothing is written or cut.
  int OpenHandle(const std::string& path);
  // Checks what `handle` opened and locks it; on a refusal closes it and raises the number: a
  // name that is not a plain file, or has another name too, is the access error; the file that
  // standard output goes to is already open; a file another run holds is not permitted.
  void TakeOver(int handle);
  // A failed open at `step`: a name that is not a plain file is the access error, whatever the
  // open said (a FIFO without a reader says ENXIO).
  [[noreturn]] void FailOpen(FileStep step, int error, const std::string& path, CodeSite site);
  // REQUIRES: the buffer is what the file is owed. Takes it (the fill count is 0 before any
  // write is issued) and writes it at the end of the file, cutting the file first if pending.
  void WriteBuffer(int number, Record& record);
  // A write refused with errno `error` (0: it stored nothing). A full disk closes the file at
  // once; any other refusal leaves it open with an empty buffer for the end of the run.
  [[noreturn]] void FailWrite(int number, int error, CodeSite site);
  // Closes the handle and frees the number, ignoring what close reports.
  void Release(int number);

  SystemCalls& system_;
  std::array<std::unique_ptr<Record>, kHighestFileNumber + 1> records_;
};

}  // namespace tepimola::services
