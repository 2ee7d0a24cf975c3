// The output file on its own: when it writes, the checks of its open, and how names resolve.

#include "services/file/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "services/file/file_name.h"
#include "services/file/own_file_check.h"
#include "support/case_name.h"
#include "support/injecting_system_calls.h"
#include "support/temp_dir.h"

namespace tepimola::services {
namespace {

using testing::InjectingSystemCalls;
using testing::ReadFile;
using testing::SystemCall;
using testing::TempDir;

// The calls that reach the file: all but the console's and the look at the terminal.
std::vector<std::string> FileCalls(const std::vector<SystemCall>& calls, std::size_t from = 0) {
  std::vector<std::string> seen;
  for (std::size_t i = from; i < calls.size(); ++i) {
    const SystemCall& call = calls[i];
    std::string entry = call.name;
    if (call.name == "write" || call.name == "truncate") {
      entry += " " + std::to_string(call.size);
    }
    if (call.name == "seek") {
      entry += call.flags == SEEK_END ? " end" : " other";
    }
    seen.push_back(entry);
  }
  return seen;
}

std::string Pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  }
  return bytes;
}

// An existing file is cut just before its first block; a file this run created is empty, and
// is never cut.
TEST(OutputFileWrites, AWholeBufferJustBeforeTheByteThatDoesNotFit) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing file" : "a new file");
    TempDir dir;
    if (existing) {
      std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(20000, 'x');
    }
    InjectingSystemCalls system;
    OutputFile files(system);
    files.Open(1, "TEPIMOLA.ZIP", 4096);
    const std::string bytes = Pattern(9836);
    std::size_t seen = system.calls.size();
    std::size_t next = 0;
    const auto appendUpTo = [&](std::size_t last) {
      for (; next < last; ++next) {
        files.Append(1, static_cast<unsigned char>(bytes[next]));
      }
    };
    appendUpTo(4096);
    EXPECT_EQ(FileCalls(system.calls, seen), std::vector<std::string>{}) << "nothing before 4097";
    appendUpTo(4097);
    EXPECT_EQ(FileCalls(system.calls, seen),
              existing ? (std::vector<std::string>{"truncate 0", "write 4096"})
                       : (std::vector<std::string>{"write 4096"}));
    seen = system.calls.size();
    appendUpTo(8192);
    EXPECT_EQ(FileCalls(system.calls, seen), std::vector<std::string>{});
    appendUpTo(8193);
    EXPECT_EQ(FileCalls(system.calls, seen), std::vector<std::string>{"write 4096"});
    seen = system.calls.size();
    appendUpTo(9836);
    files.CloseAll();
    EXPECT_EQ(FileCalls(system.calls, seen),
              (std::vector<std::string>{"write 1644", "seek end", "fstat", "close"}));
    EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), bytes);
    EXPECT_FALSE(files.IsOpen(1));
  }
}

TEST(OutputFileWrites, ANewFileThatGotNoByteIsClosedEmptyAndNeverCut) {
  TempDir dir;
  InjectingSystemCalls system;
  OutputFile files(system);
  files.Open(1, "NEW.BIN", 4096);
  const std::size_t seen = system.calls.size();
  files.CloseAll();
  EXPECT_EQ(FileCalls(system.calls, seen),
            (std::vector<std::string>{"seek end", "fstat", "close"}));
  EXPECT_EQ(ReadFile(dir.path() / "NEW.BIN"), "");
}

TEST(OutputFileWrites, AFileThatGotNoByteIsCutToNothingAtClose) {
  TempDir dir;
  std::ofstream(dir.path() / "OLD.BIN") << std::string(10000, 'x');
  PosixSystemCalls system;
  OutputFile files(system);
  files.Open(1, "OLD.BIN", 4096);
  EXPECT_EQ(ReadFile(dir.path() / "OLD.BIN").size(), 10000u) << "not cut at open";
  files.CloseAll();
  EXPECT_EQ(ReadFile(dir.path() / "OLD.BIN"), "");
  files.CloseAll();  // nothing open: nothing happens
}

// A system that reports work as done that it did not do, as an emulator's file system can: a
// last short write partly lost by the close, or the cut of an existing file ignored.
class UntruthfulSystemCalls : public InjectingSystemCalls {
 public:
  std::size_t lostOfShortWrites = 0;
  bool cutsIgnored = false;

  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (size < 4096 && size > lostOfShortWrites && lostOfShortWrites > 0) {
      (void)InjectingSystemCalls::Write(fd, data, size - lostOfShortWrites);
      return static_cast<ssize_t>(size);
    }
    return InjectingSystemCalls::Write(fd, data, size);
  }
  int Truncate(int fd, off_t length) override {
    return cutsIgnored ? 0 : InjectingSystemCalls::Truncate(fd, length);
  }
};

struct LengthCase {
  const char* what;
  std::size_t lost;
  bool cutIgnored;
  std::size_t existing;  // bytes of an older file at the name
  int errorNumber;       // 0: closed without a report
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.what; }

class ClosedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ClosedLength, IsTheBytesWrittenOrTheCloseIsReported) {
  const LengthCase& c = GetParam();
  TempDir dir;
  if (c.existing > 0) {
    std::ofstream(dir.path() / "TEPIMOLA.ZIP") << std::string(c.existing, 'x');
  }
  UntruthfulSystemCalls system;
  system.lostOfShortWrites = c.lost;
  system.cutsIgnored = c.cutIgnored;
  OutputFile files(system);
  files.Open(1, "TEPIMOLA.ZIP", 4096);
  const std::string bytes = Pattern(9836);
  files.AppendBytes(1, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  try {
    files.CloseAll();
    EXPECT_EQ(c.errorNumber, 0) << "closed without a report";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, c.errorNumber);
    EXPECT_EQ(failure.site, sites::kCloseLength);
  }
  EXPECT_FALSE(files.IsOpen(1)) << "closed either way";
  files.CloseAll();  // nothing left to report
}

INSTANTIATE_TEST_SUITE_P(
    Close, ClosedLength,
    ::testing::Values(LengthCase{"AsWritten", 0, false, 20000, 0},
                      LengthCase{"LastWritePartlyLostIsADiskFull", 100, false, 0, kDiskFull},
                      LengthCase{"CutIgnoredLeavesItLongerIsABadRecordNumber", 0, true, 20000,
                                 kBadRecordNumber},
                      LengthCase{"CutIgnoredOverAShorterFileChangesNothing", 0, true, 100, 0}),
    [](const auto& row) { return std::string(row.param.what); });

TEST(OutputFileWrites, APackedProgramWhoseCheckHasNotPassedOpensNothing) {
  TempDir dir;
  PosixSystemCalls system;
  OutputFile files(system);
  ownFileChecked = false;
  try {
    files.Open(1, "TEPIMOLA.ZIP", 4096);
    ADD_FAILURE() << "opened";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, kIllegalFunctionCall);
    EXPECT_EQ(failure.site, sites::kCarriedProgram);
  }
  ownFileChecked = true;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The system's own calls refuse too: code gone astray that reaches them past the output file's
// test still creates and cuts nothing, and reads go on.
TEST(OutputFileWrites, BeforeTheCheckTheSystemCallsCreateAndCutNothing) {
  TempDir dir;
  { std::ofstream("OLD.BIN") << "old bytes"; }
  PosixSystemCalls system;
  ownFileChecked = false;
  EXPECT_EQ(system.Open("NEW.BIN", O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(system.Open("OLD.BIN", O_WRONLY | O_TRUNC, 0), -1);
  const int old = system.Open("OLD.BIN", O_RDWR, 0);
  ASSERT_GE(old, 0);
  EXPECT_EQ(system.Truncate(old, 0), -1);
  EXPECT_EQ(errno, EACCES);
  ownFileChecked = true;
  (void)::close(old);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "NEW.BIN"));
  EXPECT_EQ(ReadFile(dir.path() / "OLD.BIN"), "old bytes");
}

TEST(OutputFileWrites, EveryByteValueIsStoredUnchangedWithNothingAdded) {
  TempDir dir;
  PosixSystemCalls system;
  OutputFile files(system);
  files.Open(7, "ALL.BIN", 1);  // a record of one byte: every second append writes
  std::string all;
  for (int value = 0; value < 256; ++value) {
    files.Append(7, static_cast<unsigned char>(value));
    all += static_cast<char>(value);
  }
  files.CloseAll();
  EXPECT_EQ(ReadFile(dir.path() / "ALL.BIN"), all);
}

TEST(OutputFileWrites, ALetterCaseMakesAnotherFile) {
  TempDir dir;
  PosixSystemCalls system;
  OutputFile files(system);
  files.Open(1, "TEPIMOLA.ZIP", 16);
  files.Open(2, "tepimola.zip", 16);
  files.Append(1, 'A');
  files.Append(2, 'b');
  files.CloseAll();
  EXPECT_EQ(ReadFile(dir.path() / "TEPIMOLA.ZIP"), "A");
  EXPECT_EQ(ReadFile(dir.path() / "tepimola.zip"), "b");
}

struct OpenCase {
  const char* what;
  int number;
  const char* name;
  std::int16_t recordLength;
  int errorNumber;
  CodeSite site;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class OpenChecks : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenChecks, RaiseTheirNumberAndOpenNothing) {
  const OpenCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "SUB");
  PosixSystemCalls system;
  OutputFile files(system);
  files.Open(1, "OPEN.BIN", 16);  // already open under number 1
  try {
    files.Open(c.number, c.name, c.recordLength);
    FAIL() << "opened";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber, c.errorNumber);
    EXPECT_EQ(failure.site, c.site);
  }
  files.CloseAll();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"OPEN.BIN", "SUB"}));
}

INSTANTIATE_TEST_SUITE_P(
    Open, OpenChecks,
    ::testing::Values(
        OpenCase{"record length 0", 2, "A.BIN", 0, 5, sites::kOpenRecordLength},
        OpenCase{"record length below 0", 2, "A.BIN", -1, 5, sites::kOpenRecordLength},
        OpenCase{"file number 0", 0, "A.BIN", 16, 52, sites::kOpenFileNumber},
        OpenCase{"file number 256", 256, "A.BIN", 16, 52, sites::kOpenFileNumber},
        OpenCase{"number already open", 1, "A.BIN", 16, 55, sites::kOpenNumberInUse},
        OpenCase{"same file, another number", 2, "OPEN.BIN", 16, 55, sites::kOpenSameFile},
        OpenCase{"same file by another way", 3, "SUB/.././OPEN.BIN", 16, 55, sites::kOpenSameFile},
        OpenCase{"same file by backslashes", 3, ".\\SUB\\..\\OPEN.BIN", 16, 55,
                 sites::kOpenSameFile},
        OpenCase{"empty name", 2, "", 16, 52, sites::kOpenName},
        OpenCase{"a star", 2, "A*.BIN", 16, 64, sites::kOpenName},
        OpenCase{"a question mark", 2, "A?.BIN", 16, 64, sites::kOpenName},
        OpenCase{"a double quote", 2, "A\".BIN", 16, 64, sites::kOpenName},
        OpenCase{"a plus", 2, "A+B", 16, 64, sites::kOpenName},
        OpenCase{"a comma", 2, "A,B", 16, 64, sites::kOpenName},
        OpenCase{"a colon", 2, "C:A", 16, 64, sites::kOpenName},
        OpenCase{"a semicolon", 2, "A;1", 16, 64, sites::kOpenName},
        OpenCase{"a less than", 2, "A<B", 16, 64, sites::kOpenName},
        OpenCase{"an equals sign", 2, "A=B", 16, 64, sites::kOpenName},
        OpenCase{"a greater than", 2, "A>B", 16, 64, sites::kOpenName},
        OpenCase{"an opening bracket", 2, "A[B", 16, 64, sites::kOpenName},
        OpenCase{"a closing bracket", 2, "A]B", 16, 64, sites::kOpenName},
        OpenCase{"a bar", 2, "A|B", 16, 64, sites::kOpenName},
        OpenCase{"a control character", 2,
                 "A\x1F"
                 "B",
                 16, 64, sites::kOpenName},
        OpenCase{"a tab", 2, "A\tB", 16, 64, sites::kOpenName},
        OpenCase{"a leading dot", 2, ".PROFILE", 16, 64, sites::kOpenName},
        OpenCase{"a dot starting a later component", 2, "SUB/.X", 16, 64, sites::kOpenName},
        OpenCase{"three dots", 2, "...", 16, 64, sites::kOpenName},
        OpenCase{"a component too long for the system", 2,
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                 16, 64, sites::kOpenExisting},
        OpenCase{"a missing directory", 2, "NONE/A.BIN", 16, 76, sites::kOpenCreate},
        OpenCase{"a file taken for a directory", 2, "OPEN.BIN/A", 16, 76, sites::kOpenExisting}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

TEST(OpenChecks, AppendToANumberNotOpenIsBadFileNumber) {
  PosixSystemCalls system;
  OutputFile files(system);
  for (const int number : {0, 1, 255, 256, -1}) {
    try {
      files.Append(number, 'x');
      FAIL() << number;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, 52);
      EXPECT_EQ(failure.site, sites::kAppendFileNumber);
    }
  }
}

struct Resolution {
  const char* directory;
  const char* name;
  std::optional<std::string> resolved;  // none: error 64
};

TEST(ResolveFileName, DotsAsTextTheDirectoryAsItIs) {
  const Resolution table[] = {
      {"/home/u/c++/.cache", "TEPIMOLA.ZIP", "/home/u/c++/.cache/TEPIMOLA.ZIP"},
      {"/a/b\\c", "X", "/a/b\\c/X"},  // a backslash in a directory's own name stays
      {"/a/b", "..\\X", "/a/X"},
      {"/a/b", "./x/../y", "/a/b/y"},
      {"/a", "/abs/./x", "/abs/x"},
      {"/a", "\\abs", "/abs"},
      {"/a", "..", "/"},
      {"/", "X", "/X"},
      {"/", "..", std::nullopt},
      {"/a/b", "../../../X", std::nullopt},
      {"/a", "mixed/Case.Zip", "/a/mixed/Case.Zip"},
  };
  for (const Resolution& row : table) {
    try {
      CheckFileName(row.name);
      EXPECT_EQ(ResolveFileName(row.directory, row.name), row.resolved.value_or("raised"))
          << row.directory << " + " << row.name;
    } catch (const RunFailure& failure) {
      EXPECT_FALSE(row.resolved.has_value()) << row.directory << " + " << row.name;
      EXPECT_EQ(failure.errorNumber, 64);
    }
  }
}

}  // namespace
}  // namespace tepimola::services
