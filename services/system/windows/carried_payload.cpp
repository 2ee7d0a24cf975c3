// The payload of a packed program on Windows: the program's own module file, mapped read-only.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "payload/frame.h"
#include "payload/frame_on_threads.h"
#include "payload/signed_image.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/carried_payload.h"
#include "services/file/frame_damage.h"
#include "services/system/process.h"
#include "services/system/windows/error_mapping.h"
#include "services/system/windows/system_calls.h"

namespace tepimola::services {

namespace {

// Beyond this no module name is believed: a long-path name is 32767 characters at most.
constexpr std::size_t kLongestModuleName = 32768;

std::wstring OwnFileName(SystemCalls& system) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = system.GetModuleFileNameW(name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      Fail(Win32ErrorNumberFor(FileStep::kOpen, system.LastError()), sites::kCarriedOpen);
    }
    // A name that fills the buffer may have been cut: asked again with room to spare.
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    if (name.size() >= kLongestModuleName) {
      Fail(kBadFileName, sites::kCarriedOpen);
    }
    name.resize(name.size() * 2);
  }
}

// Closes a handle the mapping no longer needs: the view outlives both.
class ClosedAtEnd {
 public:
  ClosedAtEnd(SystemCalls& system, HANDLE handle) : system_(system), handle_(handle) {}
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
  ~ClosedAtEnd() { (void)system_.CloseHandle(handle_); }

 private:
  SystemCalls& system_;
  HANDLE handle_;
};

}  // namespace

payload::Payload CarriedPayload(SystemCalls& system) {
  const std::wstring name = OwnFileName(system);
  // Shared with every reader and with a rename or delete, as a running program's file is.
  const HANDLE file = system.CreateFileW(name.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    Fail(Win32ErrorNumberFor(FileStep::kOpen, system.LastError()), sites::kCarriedOpen);
  }
  const ClosedAtEnd fileClosed(system, file);
  LONGLONG bytes = 0;
  if (system.GetFileSizeEx(file, &bytes) == 0) {
    Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kCarriedStatus);
  }
  if (bytes < 1) {
    Fail(kIllegalFunctionCall, sites::kCarriedFrame);
  }
  const auto size = static_cast<std::size_t>(bytes);
  const HANDLE mapping = system.CreateFileMappingW(file);
  if (mapping == nullptr) {
    Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kCarriedMap);
  }
  const ClosedAtEnd mappingClosed(system, mapping);
  const void* const view = system.MapViewOfFile(mapping, size);
  if (view == nullptr) {
    Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kCarriedMap);
  }
  const std::string_view program(static_cast<const char*>(view), size);
  // The frame ends where a signer's certificate table starts; the fields a signer rewrites
  // are left out of the check, every other byte is checked.
  const std::optional<payload::ImageSignature> signature = payload::SignatureOfImage(program);
  const std::optional<std::string_view> framedPart =
      signature ? payload::BeforeCertificateTable(program, *signature) : std::nullopt;
  const payload::FramedPayload framed =
      framedPart ? payload::PayloadInFrameOnThreads(
                       *framedPart, signature->leftOut,
                       payload::CheckingThreadsFor(size, std::thread::hardware_concurrency()))
                 : payload::FramedPayload{};
  if (framed.check == payload::FrameCheck::kGood) {
    return framed.payload;
  }
  // Found damaged: reported and ended here, so that none of the damaged code runs after it.
  ReportAndEndNow(system, DamagedFrameFailure(framed.check));
}

}  // namespace tepimola::services
