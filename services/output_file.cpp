#include "services/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include "services/errno_mapping.h"
#include "services/file_name.h"
#include "services/write_all.h"

namespace tepimola::services {

namespace {

constexpr int kIllegalFunctionCall = 5;
constexpr int kBadFileNameOrNumber = 52;
constexpr int kFileAlreadyOpen = 55;
constexpr int kOutOfMemory = 7;
constexpr int kAccessError = 75;

// A name that is not a plain file (a link, a directory, a FIFO, a device) is never written:
// no link followed, no blocking on a FIFO without a reader.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;  // less the umask, as for any new file

[[noreturn]] void FailWith(FileStep step, int error, CodeSite site) {
  Fail(ErrorNumberFor(step, error), site);
}

std::string CurrentDirectory(SystemCalls& system) {
  std::string directory(PATH_MAX, '\0');
  while (system.CurrentDirectory(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) {
      FailWith(FileStep::kCurrentDirectory, errno, sites::kOpenCurrentDirectory);
    }
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  return directory;
}

}  // namespace

OutputFile::OutputFile(SystemCalls& system) : system_(system) {}

OutputFile::~OutputFile() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (IsOpen(number)) {
      Release(number);
    }
  }
}

void OutputFile::Open(int number, std::string_view name, std::int16_t recordLength) {
  if (recordLength <= 0) {
    Fail(kIllegalFunctionCall, sites::kOpenRecordLength);
  }
  if (number < 1 || number > kHighestFileNumber) {
    Fail(kBadFileNameOrNumber, sites::kOpenFileNumber);
  }
  if (IsOpen(number)) {
    Fail(kFileAlreadyOpen, sites::kOpenNumberInUse);
  }
  const std::string directory =
      IsAbsoluteFileName(name) ? std::string("/") : CurrentDirectory(system_);
  std::string resolvedName = ResolveFileName(directory, name);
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
  record->handle = OpenHandle(resolvedName);
  record->resolvedName = std::move(resolvedName);
  records_[Slot(number)] = std::move(record);
}

int OutputFile::OpenHandle(const std::string& resolvedName) {
  int handle = system_.Open(resolvedName.c_str(), kOpenFlags, 0);
  if (handle < 0 && errno == ENOENT) {
    const int created = system_.Open(resolvedName.c_str(), kCreateFlags, kCreateMode);
    if (created < 0) {
      FailWith(FileStep::kCreate, errno, sites::kOpenCreate);
    }
    (void)system_.Close(created);
    handle = system_.Open(resolvedName.c_str(), kOpenFlags, 0);
    if (handle < 0) {
      FailWith(FileStep::kOpenAgain, errno, sites::kOpenAgain);
    }
  } else if (handle < 0) {
    FailWith(FileStep::kOpen, errno, sites::kOpenExisting);
  }
  struct stat status {};
  if (system_.FileStatus(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    (void)system_.Close(handle);
    Fail(kAccessError, sites::kOpenNotRegular);
  }
  return handle;
}

void OutputFile::WriteBuffer(int number, Record& record) {
  if (record.truncatePending) {
    record.truncatePending = false;
    if (system_.Truncate(record.handle, 0) != 0) {
      FailWith(FileStep::kTruncate, errno, sites::kTruncate);
    }
  }
  // Taken before the write, so a block is never written twice, whatever the write does.
  const std::size_t owed = record.fill;
  record.fill = 0;
  if (owed == 0) {
    return;
  }
  const std::size_t stored = WriteAll(system_, record.handle, record.buffer.get(), owed);
  if (stored == owed) {
    return;
  }
  const int error = errno;
  const int errorNumber = ErrorNumberFor(FileStep::kWrite, error);
  // A full disk (a write storing less than asked) closes the file at once; any other refusal
  // leaves it open with an empty buffer for the end of the run to close.
  if (error == 0 || stored > 0 || errorNumber == 61) {
    Release(number);
    Fail(61, sites::kWrite);
  }
  Fail(errorNumber, sites::kWrite);
}

void OutputFile::CloseAll() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    if (!IsOpen(number)) {
      continue;
    }
    Record& record = *records_[Slot(number)];
    WriteBuffer(number, record);
    if (system_.Seek(record.handle, 0, SEEK_END) < 0) {
      const int error = errno;
      Release(number);
      FailWith(FileStep::kSeek, error, sites::kCloseSeek);
    }
    const int handle = record.handle;
    records_[Slot(number)].reset();
    // After EINTR the descriptor is already gone on Linux: retrying could close another file.
    if (system_.Close(handle) != 0 && errno != EINTR) {
      FailWith(FileStep::kClose, errno, sites::kClose);
    }
  }
}

void OutputFile::Release(int number) {
  auto& record = records_[Slot(number)];
  (void)system_.Close(record->handle);
  record.reset();
}

}  // namespace tepimola::services
