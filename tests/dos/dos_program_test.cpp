// The DOS program under DOSBox, held to the POSIX one: the file, the redirected stream and the
// exit status for the shipped payload and the variants, the screen it leaves in video memory
// against the screen model's, the checks before the run, and the faults DOSBox really gives.

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dosbox_run.h"
#include "extract/extract_payload.h"
#include "payload/payload.h"
#include "services/console/console_out.h"
#include "services/console/screen_model.h"
#include "services/console/screen_painter.h"
#include "services/failure/code_sites.h"
#include "services/file/output_file.h"
#include "services/report/report_line.h"
#include "services/system/posix/system_calls.h"
#include "support/packer.h"

namespace tepimola::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 80;
constexpr int kHeight = 25;
// What SETUP.COM fills the screen with, and what it leaves for the program to put back.
constexpr int kSetupCell = 0x1E00 | '.';
constexpr int kSetupShape = 0x0507;
constexpr int kSetupBreak = 1;

std::string StreamOfPosix(const std::string& program) {
  TempDir dir;
  return RunIn(dir.path(), program).output;
}

std::string FileOfPosix(const std::string& program) {
  TempDir dir;
  (void)RunIn(dir.path(), program);
  return ReadFile(dir.path() / "TEPIMOLA.ZIP");
}

struct DosResult {
  int status;
  std::string stream;
  std::string file;  // empty when none was made
  bool fileExists;
};

// `program` run with standard output to a file, its status caught.
DosResult RunRedirected(const std::string& program, const std::vector<std::string>& before = {}) {
  TempDir dir;
  const fs::path drive = dir.path() / "c";
  fs::create_directories(drive);
  CopyProgram(program, drive);
  std::vector<std::string> commands = before;
  commands.push_back(program + " > OUT.TXT");
  const auto status = CatchStatus("STATUS.TXT");
  commands.insert(commands.end(), status.begin(), status.end());
  (void)DosBox{drive, {}}.Run(commands);
  return {CaughtStatus(drive / "STATUS.TXT"), ReadFile(drive / "OUT.TXT"),
          fs::exists(drive / "TEPIMOLA.ZIP") ? ReadFile(drive / "TEPIMOLA.ZIP") : "",
          fs::exists(drive / "TEPIMOLA.ZIP")};
}

TEST(DosProgram, WritesTheShippedFileAndThePosixStream) {
  REQUIRE_DOSBOX();
  const DosResult run = RunRedirected("TEPIMOLA.COM");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
  EXPECT_TRUE(run.stream == StreamOfPosix(TEPIMOLA_PROGRAM)) << run.stream.size() << " bytes";
}

TEST(DosProgram, HeldVariantsEndAsThePosixOnes) {
  REQUIRE_DOSBOX();
  struct Case {
    std::string dos;
    std::string posix;
    int status;
  };
  for (const Case& c : {Case{"CHANGED.COM", TEPIMOLA_VARIANT_CHANGED, 1},
                        Case{"RANGE.COM", TEPIMOLA_VARIANT_OUT_OF_RANGE, 5}}) {
    SCOPED_TRACE(c.dos);
    const DosResult run = RunRedirected(c.dos);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.stream == StreamOfPosix(c.posix)) << run.stream.size() << " bytes";
    EXPECT_TRUE(run.file == FileOfPosix(c.posix)) << run.file.size() << " bytes";
  }
}

TEST(DosProgram, EchoesNo87BeforeTheRun) {
  REQUIRE_DOSBOX();
  const DosResult run = RunRedirected("TEPIMOLA.COM", {"set NO87=Kein Koprozessor"});
  EXPECT_TRUE(run.stream == "Kein Koprozessor\r\n" + StreamOfPosix(TEPIMOLA_PROGRAM))
      << run.stream.substr(0, 40);
}

TEST(DosProgram, VersionCheckBeforeAnythingElse) {
  REQUIRE_DOSBOX();
  const DosResult old = RunRedirected("TEPIMOLA.COM", {"ver set 2 0"});
  EXPECT_EQ(old.stream, "\r\nDOS 2.10 oder h\x94here Version erforderlich\r\n");
  EXPECT_EQ(old.status, 2);
  EXPECT_FALSE(old.fileExists);
  // A real DOS 1 has no status to give; DOSBox's answers the exit call as a later DOS does.
  const DosResult first = RunRedirected("TEPIMOLA.COM", {"ver set 1 0"});
  EXPECT_EQ(first.stream, "");
  EXPECT_EQ(first.status, 2);
  EXPECT_FALSE(first.fileExists);
  const DosResult enough = RunRedirected("TEPIMOLA.COM", {"ver set 2 10"});
  EXPECT_EQ(enough.status, 0);
  EXPECT_TRUE(enough.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

// The processor test leaves the interrupt flag as DOS gave it, so the BIOS clock goes on
// during a run. At a fixed speed DOSBox's clock keeps to the work done: the console run takes
// seconds of it, where a run with interrupts off saw only the tick or two around its start.
TEST(DosProgram, TheClockGoesOnDuringTheRun) {
  REQUIRE_DOSBOX();
  TempDir dir;
  const fs::path drive = dir.path() / "c";
  fs::create_directories(drive);
  CopyProgram("TEPIMOLA.COM", drive);
  CopyProgram("TICKS.COM", drive);
  DosBox box{drive, {}};
  box.cycles = "fixed 300";
  (void)box.Run({"TICKS > D:\\TICKS.TXT", "TEPIMOLA", "TICKS >> D:\\TICKS.TXT"});
  std::istringstream ticks(ReadFile(box.SideDrive() / "TICKS.TXT"));
  long before = -1;
  long after = -1;
  ticks >> before >> after;
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  // The BIOS starts its count again at midnight.
  constexpr long kTicksADay = 0x1800B0;
  const long passed = after >= before ? after - before : after + kTicksADay - before;
  EXPECT_GE(passed, 18) << "ticks during the run";
  EXPECT_TRUE(fs::exists(drive / "TEPIMOLA.ZIP"));
}

// The screen model's screen: cells as SETUP.COM left them until the model shows or scrolls.
class Cells final : public services::ScreenPainter {
 public:
  Cells() { cells.fill(kSetupCell); }
  void MoveCursor(int row, int column) override {
    row_ = row;
    column_ = column;
  }
  void ShowGlyphs(std::string_view cp437) override {
    for (const char c : cp437) {
      cells[static_cast<std::size_t>((row_ - 1) * kWidth + column_ - 1)] =
          0x0700 | static_cast<unsigned char>(c);
      ++column_;
    }
  }
  void ScrollWindow() override {
    for (int row = 1; row < kHeight - 1; ++row) {
      for (int column = 0; column < kWidth; ++column) {
        cells[static_cast<std::size_t>((row - 1) * kWidth + column)] =
            cells[static_cast<std::size_t>(row * kWidth + column)];
      }
    }
    for (int column = 0; column < kWidth; ++column) {
      cells[static_cast<std::size_t>((kHeight - 2) * kWidth + column)] = 0x0700 | ' ';
    }
  }
  void Bell() override {}
  void Flush() override {}
  std::array<int, kWidth * kHeight> cells{};

 private:
  int row_ = 1;
  int column_ = 1;
};

class ModelConsole final : public services::ConsoleOut {
 public:
  explicit ModelConsole(services::ScreenModel& model) : model_(model) {}
  void Print(std::string_view text) override { model_.Print(text); }
  void LineEnd() override { model_.LineEnd(); }
  void MoveToColumn1() override { model_.MoveToColumn1(); }
  void WriteStream(std::string_view text) override { model_.Stream(text); }
  void Restore() override {}

 private:
  services::ScreenModel& model_;
};

// The shipped run on the screen model, from the cursor at (row, column).
std::array<int, kWidth * kHeight> ModelScreen(int row, int column) {
  TempDir dir;
  Cells cells;
  services::ScreenModel model(cells, kWidth, kHeight, row, column);
  ModelConsole console(model);
  services::PosixSystemCalls system;
  services::OutputFile files(system);
  extract::Extraction run{{}, files, console};
  const std::string text = ReadFile(TEPIMOLA_PAYLOAD_TEXT_FILE);
  const payload::Payload payload{text, 9836, 214};
  extract::ExtractPayload(payload, run);
  (void)extract::ReportResult(payload, run);
  return cells.cells;
}

TEST(DosProgram, ScreenRowsAreTheScreenModels) {
  REQUIRE_DOSBOX();
  struct Start {
    int row;
    int column;
  };
  // Row 1, a middle row, the last row (the window scrolls first) and a column past 31.
  for (const Start start : {Start{1, 1}, Start{12, 1}, Start{25, 1}, Start{7, 40}}) {
    SCOPED_TRACE("start at " + std::to_string(start.row) + "," + std::to_string(start.column));
    TempDir dir;
    const fs::path drive = dir.path() / "c";
    fs::create_directories(drive);
    for (const char* program : {"TEPIMOLA.COM", "SETUP.COM", "AFTER.COM"}) {
      CopyProgram(program, drive);
    }
    (void)DosBox{drive, {}}.Run(
        {"SETUP " + std::to_string(start.row) + " " + std::to_string(start.column), "TEPIMOLA",
         "AFTER"});
    const std::string after = ReadFile(drive / "AFTER.BIN");
    ASSERT_EQ(after.size(), 2u * kWidth * kHeight + 5);
    const auto word = [&after](std::size_t at) {
      return static_cast<unsigned char>(after[at]) | static_cast<unsigned char>(after[at + 1]) << 8;
    };
    const auto model = ModelScreen(start.row, start.column);
    for (int row = 1; row <= kHeight; ++row) {
      std::string shown;
      std::string expected;
      for (int column = 0; column < kWidth; ++column) {
        const std::size_t cell = static_cast<std::size_t>((row - 1) * kWidth + column);
        shown += std::to_string(word(2 * cell)) + " ";
        expected += std::to_string(model[cell]) + " ";
      }
      EXPECT_EQ(shown, expected) << "row " << row;
    }
    // The cursor's shape and the break setting as they were found.
    EXPECT_EQ(word(2 * kWidth * kHeight), kSetupShape);
    EXPECT_EQ(static_cast<unsigned char>(after[2 * kWidth * kHeight + 4]), kSetupBreak);
  }
}

// Real faults of the host's file system under DOSBox's drive C:.
struct FaultRun {
  int status;
  std::string stream;
  fs::path drive;
};

// `setup` runs as root in a mount namespace of its own before DOSBox, on the drive's path;
// the drive's content is copied out afterwards. The program is on C: too, or on D: where C:
// has no room for it.
FaultRun RunWithFault(const TempDir& dir, const std::string& program, const std::string& setup,
                      bool programOnD = false) {
  const fs::path drive = dir.path() / "c";
  const fs::path stage = dir.path() / "stage";
  const fs::path result = dir.path() / "result";
  fs::create_directories(drive);
  fs::create_directories(stage);
  fs::create_directories(result);
  DosBox box{drive, {}};
  if (programOnD) {
    fs::create_directories(box.SideDrive());
    CopyProgram(program, box.SideDrive());
  } else {
    CopyProgram(program, stage);
  }
  const std::string script =
      "set -e; d='" + drive.string() + "'; " + setup + "; cp '" + stage.string() +
      "'/* \"$d\"/ 2>/dev/null || true; \"$@\"; cp -r \"$d\"/. '" + result.string() + "'/";
  box.options.wrapper = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"};
  std::vector<std::string> commands = {(programOnD ? "D:\\" : "") + program + " > D:\\OUT.TXT"};
  const auto status = CatchStatus("D:\\STATUS.TXT");
  commands.insert(commands.end(), status.begin(), status.end());
  (void)box.Run(commands);
  return {CaughtStatus(box.SideDrive() / "STATUS.TXT"), ReadFile(box.SideDrive() / "OUT.TXT"),
          result};
}

bool CanUnshare() { return RunIn(".", "unshare", {"-m", "true"}).status == 0; }

// dosfstools' mkfs.fat and mtools' mcopy make and read FAT images.
constexpr const char* kMkfsFat = "/usr/sbin/mkfs.fat";

std::string MissingFatTools() {
  if (!fs::exists(kMkfsFat)) {
    return "no mkfs.fat (Debian's dosfstools)";
  }
  if (RunIn(".", "sh", {"-c", "command -v mcopy"}).status != 0) {
    return "no mcopy (Debian's mtools)";
  }
  return {};
}

TEST(DosProgramFaults, FullDiskIs61WithThePrefixStored) {
  REQUIRE_DOSBOX();
  if (!CanUnshare()) {
    GTEST_SKIP() << "no mount namespace (unshare -m needs root)";
  }
  TempDir dir;
  // Room for the program and the first of the archive's blocks (the stream is on D:). DOSBox
  // writes through the C library's buffer: a short last block would be lost unseen at close,
  // so the disk is made full by the second block, which goes past that buffer.
  const FaultRun run = RunWithFault(dir, "TEPIMOLA.COM", "mount -t tmpfs -o size=44k tmpfs \"$d\"");
  EXPECT_EQ(run.status, 61);
  EXPECT_TRUE(run.stream.ends_with(services::ReportLine({61, services::sites::kWrite})))
      << run.stream.substr(run.stream.size() < 80 ? 0 : run.stream.size() - 80);
  const std::string stored = ReadFile(run.drive / "TEPIMOLA.ZIP");
  const std::string shipped = ReadFile(TEPIMOLA_SHIPPED_ZIP);
  EXPECT_LT(stored.size(), shipped.size());
  EXPECT_TRUE(stored == shipped.substr(0, stored.size()));
}

// DOSBox takes the last, short block into the C library's buffer, reports it stored, and loses
// it at the close when the disk is full: the length measured after the close tells, before any
// verdict. (An 8 KiB drive holds the archive's first two blocks of 4 KiB.)
TEST(DosProgramFaults, ShortBlockLostAtTheCloseIs61AndNoVerdict) {
  REQUIRE_DOSBOX();
  if (!CanUnshare()) {
    GTEST_SKIP() << "no mount namespace (unshare -m needs root)";
  }
  TempDir dir;
  const FaultRun run =
      RunWithFault(dir, "TEPIMOLA.COM", "mount -t tmpfs -o size=8k tmpfs \"$d\"", true);
  EXPECT_EQ(run.status, 61);
  EXPECT_TRUE(run.stream.ends_with(services::ReportLine({61, services::sites::kCloseLength})))
      << run.stream.substr(run.stream.size() < 80 ? 0 : run.stream.size() - 80);
  EXPECT_EQ(run.stream.find(" :) Ok!"), std::string::npos);
  const std::string stored = ReadFile(run.drive / "TEPIMOLA.ZIP");
  EXPECT_EQ(stored.size(), 8192u);
  EXPECT_TRUE(stored == ReadFile(TEPIMOLA_SHIPPED_ZIP).substr(0, stored.size()));
}

TEST(DosProgramFaults, ReadOnlyMountAsDosBoxReportsIt) {
  REQUIRE_DOSBOX();
  if (!CanUnshare()) {
    GTEST_SKIP() << "no mount namespace (unshare -m needs root)";
  }
  TempDir dir;
  // The program and a file for the stream are in place before the drive goes read-only.
  const FaultRun run =
      RunWithFault(dir, "TEPIMOLA.COM",
                   "mount -t tmpfs tmpfs \"$d\"; cp '" + (dir.path() / "stage").string() +
                       "'/* \"$d\"/; mount -o remount,ro \"$d\"");
  // DOSBox answers the create on a read-only host directory with "file not found".
  EXPECT_EQ(run.status, 53);
  EXPECT_FALSE(fs::exists(run.drive / "TEPIMOLA.ZIP"));
}

// An existing longer file on a FAT disk image, which DOSBox's own FAT driver serves: that driver
// ignores the zero-byte write that cuts a file, so the file is created again on its name at the
// first block. It ends as the archive exactly.
TEST(DosProgramFaults, LongerFileOnAFatImageIsReplacedExactly) {
  REQUIRE_DOSBOX();
  const std::string tools = MissingFatTools();
  if (!tools.empty()) {
    GTEST_SKIP() << "cannot make a FAT image: " << tools;
  }
  TempDir dir;
  const fs::path drive = dir.path() / "c";
  fs::create_directories(drive);
  const fs::path image = dir.path() / "fat.img";
  const fs::path old = dir.path() / "old";
  WriteFile(old, std::string(20000, 'x'));
  ASSERT_EQ(RunIn(dir.path(), kMkfsFat, {"-C", image.string(), "1440"}).status, 0);
  RunOptions mtools;
  mtools.environment.push_back({"MTOOLS_SKIP_CHECK", "1"});
  ASSERT_EQ(
      RunIn(dir.path(), "mcopy", {"-i", image.string(), old.string(), "::TEPIMOLA.ZIP"}, mtools)
          .status,
      0);
  DosBox box{drive, {}};
  box.image = image;
  fs::create_directories(box.SideDrive());
  CopyProgram("TEPIMOLA.COM", box.SideDrive());
  std::vector<std::string> commands = {"D:\\TEPIMOLA.COM > D:\\OUT.TXT"};
  const auto status = CatchStatus("D:\\STATUS.TXT");
  commands.insert(commands.end(), status.begin(), status.end());
  (void)box.Run(commands);
  EXPECT_EQ(CaughtStatus(box.SideDrive() / "STATUS.TXT"), 0);
  EXPECT_TRUE(ReadFile(box.SideDrive() / "OUT.TXT").ends_with(" :) Ok!\r\n"));
  const fs::path stored = dir.path() / "stored";
  ASSERT_EQ(RunIn(dir.path(), "mcopy",
                  {"-n", "-i", image.string(), "::TEPIMOLA.ZIP", stored.string()}, mtools)
                .status,
            0);
  EXPECT_TRUE(ReadFile(stored) == ReadFile(TEPIMOLA_SHIPPED_ZIP)) << fs::file_size(stored);
}

// (A missing directory, 76, needs a name with a directory part, which no program carries: it is
// a row of the seam's table below.)
TEST(DosProgramFaults, DirectoryAtTheName) {
  REQUIRE_DOSBOX();
  TempDir dir;
  const fs::path drive = dir.path() / "c";
  fs::create_directories(drive / "TEPIMOLA.ZIP");
  CopyProgram("TEPIMOLA.COM", drive);
  std::vector<std::string> commands = {"TEPIMOLA > OUT.TXT"};
  const auto status = CatchStatus("STATUS.TXT");
  commands.insert(commands.end(), status.begin(), status.end());
  (void)DosBox{drive, {}}.Run(commands);
  EXPECT_EQ(CaughtStatus(drive / "STATUS.TXT"), 75);
  EXPECT_TRUE(fs::is_directory(drive / "TEPIMOLA.ZIP"));
}

// The codes DOSBox cannot give on demand, through SEAM.COM's fake of the int 21h layer: each
// row its DOS code (a device error failed by the critical-error handler answers 83, its own
// code with the extended error), the step it comes at, its number, its site and what the file
// saw: the bytes stored of the 40 appended, the length it ends with, and whether its handle is
// still open for the end of the run to close.
TEST(DosSeam, EveryDosCodeItsNumberSiteAndFile) {
  REQUIRE_DOSBOX();
  namespace sites = services::sites;
  struct Row {
    const char* name;
    int number;  // 0: the run ends well
    services::CodeSite site;
    int written;
    int length;  // the file's at the end: an existing one holds 100 bytes before the run
    int open;
  };
  const Row rows[] = {
      {"plain", 0, {}, 40, 40, 0},
      {"created", 0, {}, 40, 40, 0},
      {"write-protected", 70, sites::kWrite, 0, 0, 1},
      {"not ready", 71, sites::kOpenCreate, 0, 0, 0},
      {"crc", 57, sites::kWrite, 0, 0, 1},
      {"unknown media", 72, sites::kOpenExisting, 0, 100, 0},
      {"sector not found", 57, sites::kWrite, 0, 0, 1},
      {"write fault", 25, sites::kWrite, 0, 0, 1},
      {"general failure", 57, sites::kClose, 40, 40, 0},
      {"invalid disk change", 72, sites::kTruncate, 0, 100, 1},
      {"write not ready", 71, sites::kWrite, 0, 0, 1},
      {"write unknown media", 72, sites::kWrite, 0, 0, 1},
      {"write general failure", 57, sites::kWrite, 0, 0, 1},
      {"measure not ready", 71, sites::kClose, 40, 40, 0},
      {"sharing violation", 70, sites::kOpenExisting, 0, 100, 0},
      {"lock violation", 70, sites::kWrite, 0, 0, 1},
      {"access denied", 75, sites::kOpenExisting, 0, 100, 0},
      {"directory full", 67, sites::kOpenCreate, 0, 0, 0},
      {"too many files", 67, sites::kOpenExisting, 0, 100, 0},
      {"path not found", 76, sites::kOpenExisting, 0, 100, 0},
      {"gone after create", 53, sites::kOpenAgain, 0, 0, 0},
      {"invalid drive", 68, sites::kOpenCurrentDirectory, 0, 100, 0},
      {"disk full", 61, sites::kWrite, 0, 0, 0},
      {"seek", 63, sites::kCloseSeek, 40, 40, 0},
      {"close", 75, sites::kClose, 40, 40, 0},
      {"write access denied", 75, sites::kWrite, 0, 0, 1},
      {"write bad handle", 75, sites::kWrite, 0, 0, 1},
      {"write sharing violation", 70, sites::kWrite, 0, 0, 1},
      {"cut access denied", 75, sites::kTruncate, 0, 100, 1},
      {"cut seek", 63, sites::kTruncate, 0, 0, 1},
      {"measure seek", 57, sites::kCloseLength, 40, 40, 0},
      {"dos 2 sharing", 75, sites::kOpenExisting, 0, 100, 0},
      {"dos 2 write", 75, sites::kWrite, 0, 0, 1},
      {"short write", 61, sites::kWrite, 8, 8, 0},
      {"last write lost", 61, sites::kCloseLength, 40, 32, 0},
      {"cut ignored", 0, {}, 40, 40, 0},
      {"cut and create ignored", 63, sites::kCloseLength, 40, 100, 0},
      {"create at the cut", 75, sites::kTruncate, 0, 100, 1},
      {"device name", 75, sites::kOpenNotRegular, 0, 100, 0},
  };
  std::string expected;
  for (const Row& row : rows) {
    std::string report = "ok";
    if (row.number != 0) {
      report = services::ReportLine({row.number, row.site});
      report = report.substr(2, report.size() - 4);
    }
    expected += std::string(row.name) + ": " + report + " written=" + std::to_string(row.written) +
                " length=" + std::to_string(row.length) + " open=" + std::to_string(row.open) +
                "\r\n";
  }
  // The key prompt: one key read after the type-ahead is discarded, a second for an extended
  // key's scan code; the prompt's 42 bytes; nothing off the console.
  expected +=
      "prompt: keys=1 shown=42\r\nextended key: keys=2 shown=42\r\n"
      "redirected: keys=0 shown=0\r\n";
  const DosResult run = RunRedirected("SEAM.COM");
  EXPECT_EQ(run.stream, expected);
}

}  // namespace
}  // namespace tepimola::testing
