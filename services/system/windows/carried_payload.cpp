// The payload of a packed program on Windows: the program's own module file, viewed read-only a
// window at a time.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "payload/frame.h"
#include "payload/frame_in_windows.h"
#include "payload/frame_on_threads.h"
#include "payload/signed_image.h"
#include "services/failure/code_sites.h"
#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/carried_payload.h"
#include "services/file/carried_text.h"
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

// The program's own file, a window at a time, each a view of one read-only mapping of it: the
// run's memory is a window's whatever the file's size. `Size` is the part before a signer's
// certificate table, where the frame ends.
class OwnFileWindows final : public payload::FileWindows {
 public:
  OwnFileWindows(SystemCalls& system, HANDLE file, HANDLE mapping, std::uint64_t size)
      : system_(system), file_(file), mapping_(mapping), size_(size) {}
  OwnFileWindows(const OwnFileWindows&) = delete;
  OwnFileWindows& operator=(const OwnFileWindows&) = delete;
  // Nothing is called at the process's exit: the system ends the view and the handles.
  ~OwnFileWindows() override = default;

  void Frame(std::uint64_t bytes) { size_ = bytes; }
  std::uint64_t Size() override { return size_; }

  std::string_view View(std::uint64_t offset, std::size_t length) override {
    Release();
    const std::uint64_t start = offset - offset % kViewAlignment;
    const std::size_t bytes = static_cast<std::size_t>(offset - start) + length;
    const void* const view = system_.MapViewOfFile(mapping_, start, bytes);
    if (view == nullptr) {
      Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system_.LastError()), sites::kCarriedMap);
    }
    view_ = view;
    return {static_cast<const char*>(view) + (offset - start), length};
  }

  void Release() override {
    if (view_ != nullptr) {
      (void)system_.UnmapViewOfFile(view_);
      view_ = nullptr;
    }
  }

  void End() override {
    Release();
    if (mapping_ != nullptr) {
      (void)system_.CloseHandle(mapping_);
      (void)system_.CloseHandle(file_);
      mapping_ = nullptr;
    }
  }

 private:
  // Views start at a multiple of the allocation granularity, 64 KiB on every Windows.
  static constexpr std::uint64_t kViewAlignment = std::uint64_t{64} << 10;

  SystemCalls& system_;
  HANDLE file_;
  HANDLE mapping_;
  std::uint64_t size_;
  const void* view_ = nullptr;
};

// The run's own file and its text, from the check to the end of the decoding.
struct Carried {
  Carried(SystemCalls& system, HANDLE handle, HANDLE mapping, std::uint64_t size)
      : file(system, handle, mapping, size) {}
  OwnFileWindows file;
  std::optional<CarriedText> text;
};

std::unique_ptr<Carried>& TheCarried() {
  static std::unique_ptr<Carried> carried;
  return carried;
}

// Shared with every reader and with a rename or delete, as a running program's file is, and
// with no writer while the run holds it: the text then cannot change between its check and its
// decoding. Where a writer has it open already, it is shared with writers too, and `held` is
// false.
HANDLE OpenOwnFile(SystemCalls& system, const std::wstring& name, bool& held) {
  HANDLE file = system.CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  held = file != INVALID_HANDLE_VALUE;
  if (!held && system.LastError() == ERROR_SHARING_VIOLATION) {
    file = system.CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
  }
  if (file == INVALID_HANDLE_VALUE) {
    Fail(Win32ErrorNumberFor(FileStep::kOpen, system.LastError()), sites::kCarriedOpen);
  }
  return file;
}

}  // namespace

payload::Payload CarriedPayload(SystemCalls& system) {
  const std::wstring name = OwnFileName(system);
  bool held = false;
  const HANDLE file = OpenOwnFile(system, name, held);
  LONGLONG bytes = 0;
  if (system.GetFileSizeEx(file, &bytes) == 0) {
    Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kCarriedStatus);
  }
  if (bytes < 1) {
    Fail(kIllegalFunctionCall, sites::kCarriedFrame);
  }
  const auto size = static_cast<std::uint64_t>(bytes);
  const HANDLE mapping = system.CreateFileMappingW(file);
  if (mapping == nullptr) {
    Fail(Win32ErrorNumberFor(FileStep::kFileStatus, system.LastError()), sites::kCarriedMap);
  }
  // A failed check ends the process; the handles go with it.
  auto& carried = TheCarried();
  carried = std::make_unique<Carried>(system, file, mapping, size);
  // The frame ends where a signer's certificate table starts; the fields a signer rewrites
  // are left out of the check, every other byte is checked. The headers lie in the first
  // window.
  const std::optional<payload::ImageSignature> signature =
      payload::SignatureOfImage(carried->file.View(
          0, static_cast<std::size_t>(std::min<std::uint64_t>(size, payload::kWindowBytes))));
  carried->file.Release();
  const std::optional<std::uint64_t> framed =
      signature ? payload::BytesBeforeCertificateTable(size, *signature) : std::nullopt;
  payload::FrameInWindows frame;
  if (framed) {
    carried->file.Frame(*framed);
    frame = payload::CheckFrameInWindows(
        carried->file, signature->leftOut,
        payload::CheckingThreadsFor(static_cast<std::size_t>(size),
                                    std::thread::hardware_concurrency()),
        !held);
  }
  if (frame.check != payload::FrameCheck::kGood) {
    // Found damaged: reported and ended here, so that none of the damaged code runs after it.
    ReportAndEndNow(system, DamagedFrameFailure(frame.check));
  }
  carried->text.emplace(carried->file, std::move(frame), held);
  return carried->text->AsPayload();
}

}  // namespace tepimola::services
