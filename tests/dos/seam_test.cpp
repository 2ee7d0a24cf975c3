// SEAM.COM: the DOS error codes DOSBox cannot give on demand, each answered by a fake of the
// int 21h layer to the real output file and its error mapping, and the key prompt's calls.
// One line per case on standard output: the error number, the site and what the file saw;
// the host test holds them to its table.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "services/console/console_out.h"
#include "services/failure/failure.h"
#include "services/file/output_file.h"
#include "services/report/key_prompt.h"
#include "services/report/report_line.h"
#include "services/system/dos/system_calls.h"
#include "services/system/standard_output.h"

extern "C" {
int tepimola_test_mark(std::uint32_t* registers);
[[noreturn]] void tepimola_test_resume(std::uint32_t* registers);
}

namespace tepimola::services {

namespace {

std::uint32_t resumeAt[6];
int failedWith = 0;
CodeSite failedAt{};

// A call of the file layer DOS may refuse.
enum class Call {
  kNone,
  kDirectory,
  kOpen,
  kCreate,
  kReopen,
  kCut,
  kCutSeek,   // the move to the end right after the zero-byte write
  kRecreate,  // the create that cuts a file the zero-byte write left as it was
  kWrite,
  kSeek,
  kClose,
  kMeasure,  // the open for reading after the close that learns the length
  kMeasureSeek,
};

constexpr std::uint16_t kCreated = 5;
constexpr std::uint16_t kWriting = 6;
constexpr std::uint16_t kReading = 7;
// What an existing file holds before the run: longer than the 40 bytes written.
constexpr std::uint32_t kOldLength = 100;

// One file, as DOS keeps it: its length, and the position of the handle writing it.
class FakeDos final : public SystemCalls {
 public:
  Call refuse = Call::kNone;
  std::uint16_t code = 0;          // what AX holds
  std::uint16_t extended = 0;      // what 59h gives
  int device = -1;                 // what the critical-error handler records for it
  std::uint16_t version = 0x0616;  // 6.22
  bool shortWrite = false;
  bool nameIsDevice = false;
  bool cutIgnored = false;       // the zero-byte write leaves the file as it is
  bool createKeepsFile = false;  // and so does a create on its name
  bool closeLosesLastWrite = false;
  std::uint16_t standardOutput = 0x80 | 0x02;  // the console
  std::uint8_t key = 'x';

  std::uint32_t written = 0;
  std::uint32_t length = 0;
  int openHandles = 0;
  int keysRead = 0;
  int creates = 0;

  std::uint16_t Version() override { return version; }
  Reply Create(const char*) override {
    ++creates;
    const bool recreate = exists_ && openHandles > 0;
    if (refuse == (recreate ? Call::kRecreate : Call::kCreate)) {
      return Refused(code);
    }
    ++openHandles;
    if (!exists_ || !createKeepsFile) {
      length = 0;
    }
    exists_ = true;
    position_ = 0;
    return {false, kCreated};
  }
  Reply OpenForWriting(const char*) override {
    const bool again = creates > 0;
    if (refuse == (again ? Call::kReopen : Call::kOpen)) {
      return Refused(code);
    }
    if (!exists_ && !again) {
      constexpr std::uint16_t kFileNotFound = 2;
      last_ = kFileNotFound;
      return {true, kFileNotFound};
    }
    ++openHandles;
    position_ = 0;
    return {false, kWriting};
  }
  Reply Write(std::uint16_t handle, const void* bytes, std::uint16_t count) override {
    if (handle == 1) {
      WriteConsoleBytes(real_, 1, std::string_view(static_cast<const char*>(bytes), count));
      return {false, count};
    }
    afterCut_ = count == 0;
    if (refuse == (count == 0 ? Call::kCut : Call::kWrite)) {
      return Refused(code);
    }
    if (count == 0) {
      if (!cutIgnored) {
        length = position_;
      }
      return {false, 0};
    }
    const std::uint16_t stored = shortWrite ? count / 2 : count;
    written += stored;
    position_ += stored;
    length = position_ > length ? position_ : length;
    lastWrite_ = stored;
    return {false, stored};
  }
  Reply SeekToEnd(std::uint16_t handle) override {
    const bool cutSeek = afterCut_;
    afterCut_ = false;
    const Call call = handle == kReading ? Call::kMeasureSeek
                      : cutSeek          ? Call::kCutSeek
                                         : Call::kSeek;
    if (refuse == call) {
      return Refused(code);
    }
    if (handle != kReading) {
      position_ = length;
    }
    return {false, length};
  }
  Reply Close(std::uint16_t handle) override {
    --openHandles;
    if (handle == kReading) {
      return {false, 0};
    }
    if (refuse == Call::kClose) {
      return Refused(code);
    }
    // A cache that reported the last write as done and dropped it.
    if (closeLosesLastWrite && handle == kWriting) {
      length -= lastWrite_;
    }
    return {false, 0};
  }
  Reply ForceDuplicate(std::uint16_t, std::uint16_t) override { return {false, 0}; }
  Reply DeviceInformation(std::uint16_t handle) override {
    if (handle == 0) {
      return {false, 0x80 | 0x01};
    }
    if (handle == 1) {
      return {false, standardOutput};
    }
    return {false, nameIsDevice ? 0x80u : 0x02u};
  }
  std::uint8_t CurrentDrive() override { return 2; }
  Reply CurrentDirectory(char* directory) override {
    if (refuse == Call::kDirectory) {
      return Refused(code);
    }
    const char kDirectory[] = "SPIELE";
    for (std::size_t i = 0; i < sizeof kDirectory; ++i) {
      directory[i] = kDirectory[i];
    }
    return {false, 0};
  }
  // The extended code of the last refusal: the case's own, or the code the call gave.
  std::uint16_t ExtendedError() override { return last_; }
  int TakeDeviceError() override {
    const int taken = recorded_;
    recorded_ = -1;
    return taken;
  }
  const char* Environment(const char*) override { return nullptr; }
  // Only the output file is opened for reading here, to learn its length.
  Reply OpenForReading(const char*) override {
    if (refuse == Call::kMeasure || !exists_) {
      return Refused(code != 0 ? code : 2);
    }
    ++openHandles;
    return {false, kReading};
  }
  Reply Read(std::uint16_t, void*, std::uint16_t) override { return Refused(5); }
  Reply SeekTo(std::uint16_t, std::uint32_t) override { return Refused(1); }
  const char* ProgramPath() override { return nullptr; }
  std::uint8_t DiscardTypeAheadAndReadKey() override {
    ++keysRead;
    return key;
  }
  std::uint8_t ReadKey() override {
    ++keysRead;
    return 'H';
  }
  // The file there before the run, unless the case is about creating it.
  void MakeExisting() {
    exists_ = true;
    length = kOldLength;
  }

 private:
  Reply Refused(std::uint16_t given) {
    last_ = extended != 0 ? extended : given;
    recorded_ = device;
    return {true, given};
  }

  bool exists_ = false;
  bool afterCut_ = false;
  std::uint32_t position_ = 0;
  std::uint16_t lastWrite_ = 0;
  std::uint16_t last_ = 0;
  int recorded_ = -1;  // the device error of the refused call, as the handler records it
  DosSystemCalls real_;
};

DosSystemCalls out;

void Say(std::string_view text) { WriteConsoleBytes(out, kStandardOutput, text); }

std::string Number(std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// Opens, appends 40 bytes (two writes of 16 and 8 at close), closes; says how it ended, the
// bytes stored and the length the file ends with.
void FileCase(std::string_view name, FakeDos& dos, bool existing = true) {
  alignas(OutputFile) static unsigned char room[sizeof(OutputFile)];
  if (existing) {
    dos.MakeExisting();
  }
  auto* files = new (room) OutputFile(dos);
  failedWith = 0;
  if (tepimola_test_mark(resumeAt) == 0) {
    files->Open(1, "TEPIMOLA.ZIP", 16);
    for (int i = 0; i < 40; ++i) {
      files->Append(1, static_cast<unsigned char>(i));
    }
    files->CloseAll();
  }
  std::string line(name);
  line += ": ";
  line += failedWith == 0 ? std::string("ok") : ReportLine({failedWith, failedAt}).substr(2);
  if (line.back() == '\n') {
    line.resize(line.size() - 2);
  }
  line += " written=" + Number(dos.written) + " length=" + Number(dos.length) +
          " open=" + Number(static_cast<std::uint32_t>(dos.openHandles)) + "\r\n";
  Say(line);
}

class Recording final : public ConsoleOut {
 public:
  void Print(std::string_view) override {}
  void LineEnd() override {}
  void MoveToColumn1() override {}
  void WriteStream(std::string_view text) override { shown += text; }
  void Restore() override {}
  std::string shown;
};

void PromptCase(std::string_view name, FakeDos& dos) {
  KeyPrompt prompt(dos);
  Recording console;
  prompt.Await(console);
  Say(std::string(name) + ": keys=" + Number(static_cast<std::uint32_t>(dos.keysRead)) +
      " shown=" + Number(static_cast<std::uint32_t>(console.shown.size())) + "\r\n");
}

FakeDos Refusing(Call call, std::uint16_t code, std::uint16_t extended = 0, int device = -1) {
  FakeDos dos;
  dos.refuse = call;
  dos.code = code;
  dos.extended = extended;
  dos.device = device;
  return dos;
}

}  // namespace

void Fail(int errorNumber, CodeSite site) {
  failedWith = errorNumber;
  failedAt = site;
  tepimola_test_resume(resumeAt);
}

}  // namespace tepimola::services

extern "C" int tepimola_dos_checks() { return -1; }

extern "C" int tepimola_dos_main() {
  using namespace tepimola::services;
  constexpr std::uint16_t kFailed = 83;
  {
    FakeDos dos;
    FileCase("plain", dos);
  }
  {
    FakeDos dos;
    FileCase("created", dos, false);
  }
  // Device errors, failed by the critical-error handler: the call answers 83.
  const struct {
    const char* name;
    Call call;
    int device;
  } devices[] = {
      {"write-protected", Call::kWrite, 0x00},
      {"not ready", Call::kCreate, 0x02},
      {"crc", Call::kWrite, 0x04},
      {"unknown media", Call::kOpen, 0x07},
      {"sector not found", Call::kWrite, 0x08},
      {"write fault", Call::kWrite, 0x0A},
      {"general failure", Call::kClose, 0x0C},
      {"invalid disk change", Call::kCut, 0x0F},
      {"write not ready", Call::kWrite, 0x02},
      {"write unknown media", Call::kWrite, 0x07},
      {"write general failure", Call::kWrite, 0x0C},
      {"measure not ready", Call::kMeasure, 0x02},
  };
  for (const auto& d : devices) {
    FakeDos dos = Refusing(d.call, kFailed, kFailed, d.device);
    FileCase(d.name, dos, d.call != Call::kCreate);
  }
  const struct {
    const char* name;
    Call call;
    std::uint16_t code;
    std::uint16_t extended;
  } refusals[] = {
      {"sharing violation", Call::kOpen, 5, 32},
      {"lock violation", Call::kWrite, 5, 33},
      {"access denied", Call::kOpen, 5, 0},
      {"directory full", Call::kCreate, 5, 0},
      {"too many files", Call::kOpen, 4, 0},
      {"path not found", Call::kOpen, 3, 0},
      {"gone after create", Call::kReopen, 2, 0},
      {"invalid drive", Call::kDirectory, 15, 0},
      {"disk full", Call::kWrite, 39, 0},
      {"seek", Call::kSeek, 1, 0},
      {"close", Call::kClose, 6, 0},
      {"write access denied", Call::kWrite, 5, 0},
      {"write bad handle", Call::kWrite, 6, 0},
      {"write sharing violation", Call::kWrite, 5, 32},
      {"cut access denied", Call::kCut, 5, 0},
      {"cut seek", Call::kCutSeek, 1, 0},
      {"measure seek", Call::kMeasureSeek, 1, 0},
  };
  for (const auto& r : refusals) {
    FakeDos dos = Refusing(r.call, r.code, r.extended);
    FileCase(r.name, dos, r.call != Call::kCreate && r.call != Call::kReopen);
  }
  {
    // DOS 2 has no extended error: the code the call gives stands.
    FakeDos dos = Refusing(Call::kOpen, 5, 32);
    dos.version = 0x020A;
    FileCase("dos 2 sharing", dos);
  }
  {
    FakeDos dos = Refusing(Call::kWrite, 5, 32);
    dos.version = 0x020A;
    FileCase("dos 2 write", dos);
  }
  {
    FakeDos dos;
    dos.shortWrite = true;
    FileCase("short write", dos);
  }
  {
    // A cache that takes the last, short write and loses it at the close.
    FakeDos dos;
    dos.closeLosesLastWrite = true;
    FileCase("last write lost", dos);
  }
  {
    FakeDos dos;
    dos.cutIgnored = true;
    FileCase("cut ignored", dos);
  }
  {
    FakeDos dos;
    dos.cutIgnored = true;
    dos.createKeepsFile = true;
    FileCase("cut and create ignored", dos);
  }
  {
    FakeDos dos = Refusing(Call::kRecreate, 5);
    dos.cutIgnored = true;
    FileCase("create at the cut", dos);
  }
  {
    FakeDos dos;
    dos.nameIsDevice = true;
    FileCase("device name", dos);
  }
  {
    FakeDos dos;
    PromptCase("prompt", dos);
  }
  {
    FakeDos dos;
    dos.key = 0;
    PromptCase("extended key", dos);
  }
  {
    FakeDos dos;
    dos.standardOutput = 0;
    PromptCase("redirected", dos);
  }
  return 0;
}
