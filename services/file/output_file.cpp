#include "services/file/output_file.h"

#include <new>
#include <string>

#include "services/failure/error_numbers.h"
#include "services/file/own_file_check.h"

namespace tepimola::services {

OutputFile::OutputFile(SystemCalls& system) : system_(system) {}

OutputFile::~OutputFile() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (IsOpen(number)) {
      Release(number);
    }
  }
}

void OutputFile::Open(int number, std::string_view name, std::int16_t recordLength) {
  // A packed program whose code before its check was changed may get here without the check.
  if (!ownFileChecked) {
    Fail(kIllegalFunctionCall, sites::kCarriedProgram);
  }
  if (recordLength <= 0) {
    Fail(kIllegalFunctionCall, sites::kOpenRecordLength);
  }
  if (number < 1 || number > kHighestFileNumber) {
    Fail(kBadFileNameOrNumber, sites::kOpenFileNumber);
  }
  if (IsOpen(number)) {
    Fail(kFileAlreadyOpen, sites::kOpenNumberInUse);
  }
  std::string openable;
  std::string resolvedName = ResolveName(name, openable);
  for (const auto& other : records_) {
    if (other != nullptr && other->resolvedName == resolvedName) {
      Fail(kFileAlreadyOpen, sites::kOpenSameFile);
    }
  }

  auto record = std::unique_ptr<Record>(new (std::nothrow) Record);
  if (record != nullptr) {
    record->size = static_cast<std::size_t>(recordLength);
    record->buffer.reset(new (std::nothrow) unsigned char[record->size]);
  }
  if (record == nullptr || record->buffer == nullptr) {
    Fail(kOutOfMemory, sites::kOpenMemory);
  }
  record->handle = OpenHandle(openable, record->truncatePending);
  record->resolvedName = OpenedFileKey(record->handle, std::move(resolvedName));
  record->openable = std::move(openable);
  records_[Slot(number)] = std::move(record);
}

void OutputFile::WriteBuffer(int number, Record& record) {
  // Taken before anything is issued, so a block is never written twice, whatever happens.
  const std::size_t owed = record.fill;
  record.fill = 0;
  if (record.truncatePending) {
    record.truncatePending = false;
    if (const int refused = CutHandle(record.handle, record.openable); refused != 0) {
      FailWrite(number, refused, sites::kTruncate);
    }
  }
  if (owed == 0) {
    return;
  }
  if (const int refused = WriteHandle(record.handle, record.buffer.get(), owed); refused != 0) {
    FailWrite(number, refused, sites::kWrite);
  }
  record.written += static_cast<std::int64_t>(owed);
}

void OutputFile::FailWrite(int number, int errorNumber, CodeSite site) {
  // Part of a refused block may have been stored: the count no longer tells the length.
  records_[Slot(number)]->writtenIsLength = false;
  if (errorNumber == kDiskFull) {
    Release(number);
  }
  Fail(errorNumber, site);
}

void OutputFile::CloseAll() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (!IsOpen(number)) {
      continue;
    }
    Record& record = *records_[Slot(number)];
    WriteBuffer(number, record);
    if (const int refused = SeekHandleToEnd(record.handle); refused != 0) {
      Release(number);
      Fail(refused, sites::kCloseSeek);
    }
    const int handle = record.handle;
    const std::int64_t written = record.written;
    const bool writtenIsLength = record.writtenIsLength;
    const std::string openable = std::move(record.openable);
    records_[Slot(number)].reset();
    std::int64_t length = -1;
    if (const int refused = CloseMeasuringLength(handle, openable, length); refused != 0) {
      Fail(refused, sites::kClose);
    }
    if (writtenIsLength && length != written) {
      Fail(length < 0         ? kDeviceIo
           : length < written ? kDiskFull
                              : kBadRecordNumber,
           sites::kCloseLength);
    }
  }
}

void OutputFile::Release(int number) {
  auto& record = records_[Slot(number)];
  (void)CloseSystemHandle(record->handle);
  record.reset();
}

}  // namespace tepimola::services
