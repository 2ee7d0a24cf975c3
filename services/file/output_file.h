#pragma once

// services/file: the output file, the names it is opened by, and what each refusal of the file
// system means to the user (each system's error_mapping.h). Never touches the console.
//
// Files opened for sequential output, by file number. Appended bytes collect in a buffer of
// record length and go to the file a whole buffer at a time; every refusal of the file system
// raises its error number. The buffering and the order of the steps are the same on every
// system (output_file.cpp); what opens, writes, cuts and closes the file, and what each refusal
// means, is each system's own (output_file.cpp and error_mapping.h in the system's folder under
// services/system/).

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

namespace tepimola::services {

// The seam to the system (services/system).
class SystemCalls;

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
  // A file that ends shorter than the bytes the system took for it is a full disk (61), one
  // that ends longer was not cut (63), one whose length cannot be learnt a device error (57).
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
    // Only a file that was there before the open is cut: one this run created is empty, and
    // cutting it anyway makes some file systems (ext4) write it all back at the close.
    bool truncatePending = true;
    // Bytes the system took for the file; trusted to be its length while no write was refused.
    std::int64_t written = 0;
    bool writtenIsLength = true;
    std::string resolvedName;
    std::string openable;
  };

  static std::size_t Slot(int number) { return static_cast<std::size_t>(number); }

  Record& OpenRecord(int number) {
    if (!IsOpen(number)) {
      Fail(kBadFileNameOrNumber, sites::kAppendFileNumber);
    }
    return *records_[Slot(number)];
  }

  // REQUIRES: the buffer is what the file is owed. Takes it (the fill count is 0 before any
  // write is issued) and writes it at the end of the file, cutting the file first if pending.
  void WriteBuffer(int number, Record& record);
  // A write refused with `errorNumber`. A full disk closes the file at once; any other refusal
  // leaves it open with an empty buffer for the end of the run.
  [[noreturn]] void FailWrite(int number, int errorNumber, CodeSite site);
  // Closes the handle and frees the number, ignoring what close reports.
  void Release(int number);

  // Each system's own half. The checked, resolved name's key that tells one file from another
  // (the same file twice is error 55), and in `openable` the name to open it by; raises the
  // name's refusals.
  std::string ResolveName(std::string_view name, std::string& openable);
  // The key the file `handle` opened is known by from then on: the name's, or where files are
  // told apart by their identity, that identity.
  std::string OpenedFileKey(int handle, std::string resolvedName);
  // Opens the file for writing, creating it when it does not exist, and takes it over: a name
  // that is not a plain file, a file with a second name, the file standard output goes to and
  // a file another run holds are refused. Nothing is written or cut. Raises every refusal.
  // `cutPending` is cleared where this open made the file: it is empty, with nothing to cut.
  int OpenHandle(const std::string& openable, bool& cutPending);
  // Each returns 0, or the error number of the system's refusal.
  // The file cut to length 0; `openable` names it where a system must cut it by its name.
  int CutHandle(int handle, const std::string& openable);
  int WriteHandle(int handle, const unsigned char* bytes, std::size_t count);  // all of them
  int SeekHandleToEnd(int handle);
  int CloseSystemHandle(int handle);
  // Closes the handle as CloseSystemHandle does and learns the file's length as the system
  // holds it afterwards, where no other run can have changed it, or -1 where it cannot be
  // learnt: a system may report a write as done and drop it at the close.
  int CloseMeasuringLength(int handle, const std::string& openable, std::int64_t& length);

  SystemCalls& system_;
  std::array<std::unique_ptr<Record>, kHighestFileNumber + 1> records_;
};

}  // namespace tepimola::services
