#include "pack/decoded_file.h"

#include <string>

#include "services/system/windows/system_calls.h"

namespace tepimola::tools {

namespace {

// Any value: the output file only hands it back.
const HANDLE kHandle = LongToHandle(0x7000);
constexpr std::size_t kGatheredBytes = std::size_t{1} << 20;
// Where the name is resolved: a directory of no machine, so that only the name's own rules
// count.
constexpr std::wstring_view kRoot = L"C:\\";

}  // namespace

// The Windows half: the program's own seam with its calls on the one file turned to OUTPUT.
class DecodedFile::Seam final : public services::WindowsSystemCalls {
 public:
  explicit Seam(OutputProgram& out) : out_(out) { gathered_.reserve(kGatheredBytes); }

  void Flush() {
    out_.Write(gathered_);
    gathered_.clear();
  }

  DWORD LastError() override { return error_; }

  HANDLE CreateFileW(const wchar_t* /*name*/, DWORD access, DWORD /*share*/, DWORD disposition,
                     DWORD /*flags*/) override {
    // The file is new: the look for an existing one finds none, the create makes it.
    if (access == 0 || disposition != CREATE_NEW || opened_) {
      error_ = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    opened_ = true;
    return kHandle;
  }
  BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) override {
    if (file != kHandle) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    gathered_.append(static_cast<const char*>(data), size);
    if (gathered_.size() >= kGatheredBytes) {
      Flush();
    }
    written_ += size;
    *written = size;
    return TRUE;
  }
  BOOL SetFilePointerEx(HANDLE file, LONGLONG /*distance*/, DWORD /*method*/) override {
    // The file is new and empty when the output file cuts it, and it is only ever at its end.
    return file == kHandle ? TRUE : Refused(ERROR_INVALID_HANDLE);
  }
  BOOL SetEndOfFile(HANDLE file) override {
    return file == kHandle ? TRUE : Refused(ERROR_INVALID_HANDLE);
  }
  BOOL CloseHandle(HANDLE handle) override {
    return handle == kHandle ? TRUE : Refused(ERROR_INVALID_HANDLE);
  }
  BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    // Standard output is not looked at: OUTPUT is the packer's to check.
    if (file != kHandle) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    *information = {};
    information->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    information->nNumberOfLinks = 1;
    information->nFileSizeHigh = static_cast<DWORD>(written_ >> 32U);
    information->nFileSizeLow = static_cast<DWORD>(written_);
    return TRUE;
  }
  DWORD GetFileType(HANDLE file) override {
    if (file != kHandle) {
      error_ = ERROR_INVALID_HANDLE;
      return FILE_TYPE_UNKNOWN;
    }
    return FILE_TYPE_DISK;
  }
  DWORD GetFileAttributesW(const wchar_t* /*name*/) override {
    error_ = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer) override {
    if (size <= kRoot.size()) {
      return static_cast<DWORD>(kRoot.size() + 1);
    }
    kRoot.copy(buffer, kRoot.size());
    buffer[kRoot.size()] = L'\0';
    return static_cast<DWORD>(kRoot.size());
  }
  BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) override {
    if (file != kHandle) {
      return Refused(ERROR_INVALID_HANDLE);
    }
    *size = static_cast<LONGLONG>(written_);
    return TRUE;
  }
  HANDLE GetStdHandle(DWORD /*which*/) override { return INVALID_HANDLE_VALUE; }

 private:
  BOOL Refused(DWORD error) {
    error_ = error;
    return FALSE;
  }

  OutputProgram& out_;
  // The program's blocks gathered into larger writes: one call for each megabyte.
  std::string gathered_;
  std::uint64_t written_ = 0;
  bool opened_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

DecodedFile::DecodedFile(OutputProgram& out) : seam_(std::make_unique<Seam>(out)) {}

DecodedFile::~DecodedFile() = default;

services::SystemCalls& DecodedFile::Calls() { return *seam_; }

void DecodedFile::Flush() { seam_->Flush(); }

}  // namespace tepimola::tools
