// Windows programs made by the packer (--target windows), without a compiler, run under Wine
// and held to the Linux programs the same packer makes from the same input: the file, the
// stream and the status; refused at once, with nothing created, when cut short or damaged;
// and signed as a publisher signs them (Authenticode, with osslsigncode), still whole; and
// written under exactly the output name given, a device of Windows refused when packing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/expected_output.h"
#include "support/icon_fixture.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunIn;
using testing::RunPacker;
using testing::RunUnderWine;
using testing::TempDir;
using testing::WriteFile;

struct PackCase {
  const char* what;
  std::vector<std::string> arguments;  // before OUTPUT
  const char* outputName;
  int status;  // of both programs
  // What becomes of the packed program before it runs, if anything: a shell command that
  // gets its path as its last word.
  const char* damage = nullptr;
};

void PrintTo(const PackCase& row, std::ostream* out) { *out << row.what; }

struct Outcome {
  int status;
  std::string stream;
  bool created;
  std::string file;
};

// Packs for `target` beside the shipped archive, damages the result as asked and runs it in a
// directory of its own.
Outcome PackAndRun(const PackCase& c, const std::string& target) {
  TempDir dir;
  std::vector<std::string> arguments = {"--target", target};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const fs::path program = dir.path() / (target == "windows" ? "OUT.EXE" : "out");
  arguments.push_back(program.string());
  const auto packed = RunPacker(dir.path(), arguments);
  EXPECT_EQ(packed.status, 0) << packed.errors;
  if (c.damage != nullptr) {
    const std::string command = std::string(c.damage) + " '" + program.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  fs::create_directory(dir.path() / "run");
  const auto run = target == "windows" ? RunUnderWine(dir.path() / "run", program.string())
                                       : RunIn(dir.path() / "run", program.string());
  const fs::path file = dir.path() / "run" / c.outputName;
  return {run.status, run.output, fs::exists(file), ReadFile(file)};
}

class PackedForWindows : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedForWindows, RunsAsThePackedLinuxProgram) {
  REQUIRE_WINE();
  const Outcome linux = PackAndRun(GetParam(), "linux-x86-64");
  const Outcome windows = PackAndRun(GetParam(), "windows");
  EXPECT_EQ(linux.status, GetParam().status);
  EXPECT_EQ(windows.status, linux.status);
  EXPECT_EQ(windows.stream, linux.stream);
  EXPECT_EQ(windows.created, linux.created);
  EXPECT_EQ(windows.file, linux.file);
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackedForWindows,
    ::testing::Values(
        PackCase{"the shipped archive",
                 {"--name=TEPIMOLA.ZIP", TEPIMOLA_SHIPPED_ZIP},
                 "TEPIMOLA.ZIP",
                 0},
        PackCase{"any file under its own name", {TEPIMOLA_DOC_FILE}, "FEHLER.TXT", 0},
        PackCase{"a ready text with wrong constants is bad",
                 {"--text", TEPIMOLA_PAYLOAD_TEXT_FILE, "--length", "9837", "--checksum", "214"},
                 "TEPIMOLA.ZIP",
                 1},
        // Error 5 at the frame's site, before anything is created.
        PackCase{"a program cut short", {TEPIMOLA_DOC_FILE}, "FEHLER.TXT", 5, "truncate -s -1"},
        // One byte of the text changed, a hundred after its start (the trailer's first field,
        // 64 bytes before the end); error 5 at the text's site.
        PackCase{"a damaged text",
                 {TEPIMOLA_DOC_FILE},
                 "FEHLER.TXT",
                 5,
                 "sh -c 'printf \"\\001\" | dd of=\"$0\" bs=1 conv=notrunc status=none "
                 "seek=$(($(od -An -t u8 -j $(($(stat -c %s \"$0\") - 64)) -N 8 \"$0\") + 100))'"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A publisher's signing kit made for the test run: a certificate authority of its own and a
// code-signing certificate it issued, as openssl makes them.
struct SigningKit {
  TempDir dir;
  bool made = false;
};

std::optional<std::string> SigningToolsMissing() {
  if (std::system("command -v osslsigncode >/dev/null && command -v openssl >/dev/null") != 0) {
    return std::string("osslsigncode and openssl are needed (Debian's osslsigncode, openssl)");
  }
  return std::nullopt;
}

const SigningKit& Kit() {
  static SigningKit kit;
  if (!kit.made) {
    std::string commands = "(cd '";
    commands += kit.dir.path().string();
    commands +=
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Test CA' -addext 'basicConstraints=critical,CA:TRUE' "
        "-addext 'keyUsage=critical,keyCertSign' && "
        "openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr "
        "-subj '/CN=Test Publisher' && "
        "printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,digitalSignature\\n"
        "extendedKeyUsage=codeSigning\\n' > signer.cnf && "
        "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out signer.pem -days 2 -extfile signer.cnf) >/dev/null 2>&1";
    kit.made = std::system(commands.c_str()) == 0;
  }
  return kit;
}

// Signs `in` into `out`; `nest` adds a second signature to one already there.
bool Sign(const fs::path& in, const fs::path& out, bool nest = false) {
  const fs::path& d = Kit().dir.path();
  const std::string command = std::string("osslsigncode sign") + (nest ? " -nest" : "") +
                              " -certs '" + (d / "signer.pem").string() + "' -key '" +
                              (d / "signer.key").string() + "' -n TEPIMOLA -in '" + in.string() +
                              "' -out '" + out.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// osslsigncode's verdict on the program's signatures, against the kit's authority.
bool Verified(const fs::path& program, int signatures) {
  const std::string command =
      "osslsigncode verify -CAfile '" + (Kit().dir.path() / "ca.pem").string() + "' -in '" +
      program.string() +
      "' 2>&1 | grep -q 'Number of verified signatures: " + std::to_string(signatures) + "'";
  return std::system(command.c_str()) == 0;
}

std::uint64_t Number(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void PutNumber(std::string& bytes, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
}

// Where the checksum field of a PE image lies, in its optional header.
std::size_t ChecksumAt(const std::string& program) { return Number(program, 0x3C) + 24 + 64; }

// What osslsigncode, which computes a PE checksum of its own, says of a program's checksum: one
// line for a field that holds the right value, a second and a warning for one that does not.
std::string ChecksumVerdict(const fs::path& program) {
  const std::string command = "osslsigncode verify -in '" + program.string() +
                              "' 2>&1 | grep -E 'PE checksum|invalid PE checksum'";
  std::string verdict;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      verdict += line;
    }
    (void)::pclose(pipe);
  }
  return verdict;
}

std::string RightChecksum(std::uint64_t value) {
  char line[64];
  (void)std::snprintf(line, sizeof line, "PE checksum   : %08llX\n",
                      static_cast<unsigned long long>(value));
  return line;
}

// Whether a program's checksum field holds its own checksum, by osslsigncode's computation.
// osslsigncode leaves a file's odd last byte out of the length it adds: it judges a copy with
// one more zero byte, whose sum of words is the same and whose right checksum is one greater.
::testing::AssertionResult HoldsItsOwnChecksum(const fs::path& path) {
  std::string program = ReadFile(path);
  fs::path judged = path;
  TempDir dir;
  if (program.size() % 2 != 0) {
    program.push_back('\0');
    PutNumber(program, ChecksumAt(program), Number(program, ChecksumAt(program)) + 1);
    judged = dir.path() / "even.exe";
    WriteFile(judged, program);
  }
  const std::string verdict = ChecksumVerdict(judged);
  if (verdict == RightChecksum(Number(program, ChecksumAt(program)))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << path << ": " << verdict;
}

#define REQUIRE_OSSLSIGNCODE()                                                      \
  if (std::system("command -v osslsigncode >/dev/null") != 0)                       \
  GTEST_SKIP() << "osslsigncode is not installed (Debian's osslsigncode): nothing " \
                  "independent computes a PE checksum"

// A packed program's checksum field holds its own checksum, computed over the whole program
// once its frame is written, not the carried stub's; the programs built from source have
// theirs from the linker.
class PackedChecksum : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedChecksum, IsTheProgramsOwn) {
  REQUIRE_OSSLSIGNCODE();
  TempDir dir;
  std::vector<std::string> arguments = {"--target", "windows"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  arguments.emplace_back("OUT.EXE");
  const auto packed = RunPacker(dir.path(), arguments);
  ASSERT_EQ(packed.status, 0) << packed.errors;
  const std::string program = ReadFile(dir.path() / "OUT.EXE");
  const std::string stub = ReadFile(TEPIMOLA_WINDOWS_STUB);
  EXPECT_NE(Number(program, ChecksumAt(program)), Number(stub, ChecksumAt(stub)));
  EXPECT_TRUE(HoldsItsOwnChecksum(dir.path() / "OUT.EXE"));
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackedChecksum,
    ::testing::Values(PackCase{"the shipped archive", {TEPIMOLA_SHIPPED_ZIP}, "", 0},
                      PackCase{"any file", {TEPIMOLA_DOC_FILE}, "", 0},
                      PackCase{"an empty file", {"--name=EMPTY.BIN", "/dev/null"}, "", 0},
                      PackCase{"a ready text",
                               {"--text", TEPIMOLA_PAYLOAD_TEXT_FILE, "--length", "9836",
                                "--checksum", "214"},
                               "",
                               0}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// A publisher's identity and icon rewrite the resource section and move what follows it: the
// checksum is still the whole rewritten program's.
TEST(PackedChecksum, IsTheProgramsOwnWithThePublishersResources) {
  REQUIRE_OSSLSIGNCODE();
  TempDir dir;
  WriteFile(dir.path() / "app.ico", testing::IconFile());
  const auto packed = RunPacker(
      dir.path(), {"--target", "windows", "--product", "Report", "--company", "Publisher",
                   "--file-version", "1.2.3.4", "--icon", "app.ico", TEPIMOLA_DOC_FILE, "OUT.EXE"});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  const std::string program = ReadFile(dir.path() / "OUT.EXE");
  EXPECT_TRUE(HoldsItsOwnChecksum(dir.path() / "OUT.EXE"));
}

TEST(PackedChecksum, BuiltFromSourceTheLinkerWroteIt) {
  REQUIRE_OSSLSIGNCODE();
  for (const char* path : {TEPIMOLA_WINDOWS_PROGRAM, TEPIMOLA_WINDOWS_STUB}) {
    EXPECT_TRUE(HoldsItsOwnChecksum(path));
  }
}

// What went into a pipe cannot be changed once the program is whole: there the field holds 0,
// no checksum, rather than the stub's, which is not the program's. All else is the file's, once
// the pipe's program is given the file's name (a pipe has none to take).
TEST(PackedChecksum, ThroughAPipeTheFieldIsZero) {
  TempDir dir;
  ASSERT_EQ(RunPacker(dir.path(), {"--target", "windows", TEPIMOLA_SHIPPED_ZIP, "OUT.EXE"}).status,
            0);
  testing::RunOptions options;
  options.wrapper = {"sh", "-c", "\"$0\" \"$@\" | cat > PIPED.EXE"};
  const auto piped = RunPacker(
      dir.path(), {"--target", "windows", "--original-name", "OUT.EXE", TEPIMOLA_SHIPPED_ZIP, "-"},
      options);
  ASSERT_EQ(piped.status, 0) << piped.errors;
  std::string program = ReadFile(dir.path() / "OUT.EXE");
  const std::string throughThePipe = ReadFile(dir.path() / "PIPED.EXE");
  ASSERT_EQ(throughThePipe.size(), program.size());
  EXPECT_EQ(Number(throughThePipe, ChecksumAt(program)), 0U);
  PutNumber(program, ChecksumAt(program), 0);
  EXPECT_TRUE(throughThePipe == program);
}

// Where the security directory entry of a PE32+ image lies: the fifth of its data directory.
std::size_t SecurityEntryAt(const std::string& program) {
  return Number(program, 0x3C) + 24 + 112 + 4 * 8;
}

class SignedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_WINE();
    if (const auto why = SigningToolsMissing(); why) {
      GTEST_SKIP() << *why;
    }
    ASSERT_TRUE(Kit().made) << "openssl could not make the test certificates";
    // As a publisher packs it: with its own name, version and icon.
    WriteFile(dir_.path() / "app.ico", testing::IconFile());
    const auto packed =
        RunPacker(dir_.path(), {"--target", "windows", "--product", "Unpack report", "--company",
                                "Test Publisher", "--file-version", "3.0.1.7", "--copyright",
                                "\xC2\xA9 2026 Test Publisher", "--icon", "app.ico",
                                TEPIMOLA_SHIPPED_ZIP, "OUT.EXE"});
    ASSERT_EQ(packed.status, 0) << packed.errors;
    ASSERT_TRUE(Sign(dir_.path() / "OUT.EXE", dir_.path() / "SIGNED.EXE"));
    unsigned_ = ReadFile(dir_.path() / "OUT.EXE");
    signed_ = ReadFile(dir_.path() / "SIGNED.EXE");
  }

  struct Run {
    int status;
    std::string stream;
    bool created;
    std::string file;
  };

  Run RunProgram(const std::string& program) {
    const fs::path path = dir_.path() / "RUN.EXE";
    WriteFile(path, program);
    const fs::path run = dir_.path() / ("run" + std::to_string(runs_++));
    fs::create_directory(run);
    const auto result = RunUnderWine(run, path.string());
    return {result.status, result.output, !fs::is_empty(run), ReadFile(run / "TEPIMOLA.ZIP")};
  }

  TempDir dir_;
  std::string unsigned_;
  std::string signed_;
  int runs_ = 0;
};

TEST_F(SignedProgram, PassesVerificationAndWritesTheExactFile) {
  EXPECT_TRUE(Verified(dir_.path() / "SIGNED.EXE", 1));
  // The signer's own checksum of the signed program, over the packer's.
  EXPECT_EQ(ChecksumVerdict(dir_.path() / "SIGNED.EXE"),
            RightChecksum(Number(signed_, ChecksumAt(signed_))));
  // Signing appends the table behind the frame and changes nothing before it but its fields.
  ASSERT_GT(signed_.size(), unsigned_.size());
  EXPECT_EQ(unsigned_.size() % 8, 0U) << "a signer pads a program to 8 bytes before its table";
  EXPECT_EQ(Number(signed_, SecurityEntryAt(signed_)), unsigned_.size());
  const Run run = RunProgram(signed_);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
  EXPECT_EQ(run.stream, RunProgram(unsigned_).stream);
}

TEST_F(SignedProgram, SignedAgainWithANestedSignatureItStillRuns) {
  ASSERT_TRUE(Sign(dir_.path() / "SIGNED.EXE", dir_.path() / "NESTED.EXE", true));
  EXPECT_TRUE(Verified(dir_.path() / "NESTED.EXE", 2));
  const Run run = RunProgram(ReadFile(dir_.path() / "NESTED.EXE"));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.file == ReadFile(TEPIMOLA_SHIPPED_ZIP));
}

// The packer reads a signed program as the program checks itself: every byte but the fields a
// signer rewrites and the table it appends, so a change inside the table leaves it intact and
// one in the code does not; the file comes out byte for byte, the program never run.
TEST_F(SignedProgram, IsCheckedAndExtractedByThePackerWithoutRunning) {
  ASSERT_TRUE(Sign(dir_.path() / "SIGNED.EXE", dir_.path() / "NESTED.EXE", true));
  std::string table = signed_;
  table[table.size() - 100] = static_cast<char>(table[table.size() - 100] ^ 1);
  WriteFile(dir_.path() / "TABLE.EXE", table);
  std::string code = signed_;
  code[4096] = static_cast<char>(code[4096] ^ 1);
  WriteFile(dir_.path() / "CODE.EXE", code);
  const auto checked = RunPacker(
      dir_.path(), {"--check", "OUT.EXE", "SIGNED.EXE", "NESTED.EXE", "TABLE.EXE", "CODE.EXE"});
  EXPECT_EQ(checked.status, 1);
  const std::string carries = ", carries \"TEPIMOLA.ZIP\", 9836 bytes, checksum 214: intact\n";
  EXPECT_EQ(checked.output,
            "OUT.EXE: windows" + carries + "SIGNED.EXE: windows (signed)" + carries +
                "NESTED.EXE: windows (signed)" + carries + "TABLE.EXE: windows (signed)" + carries +
                "CODE.EXE: windows (signed): damaged: chunk 1 of the program (its code, data or "
                "headers), at byte 0, does not match its digest\n");
  for (const char* program : {"SIGNED.EXE", "NESTED.EXE"}) {
    const fs::path out = dir_.path() / (std::string(program) + ".out");
    fs::create_directory(out);
    const auto extracted = RunPacker(dir_.path(), {"--extract", program, out.string()});
    EXPECT_EQ(extracted.status, 0) << extracted.errors;
    EXPECT_TRUE(ReadFile(out / "TEPIMOLA.ZIP") == ReadFile(TEPIMOLA_SHIPPED_ZIP)) << program;
  }
  const auto refused = RunPacker(dir_.path(), {"--extract", "CODE.EXE", "CODE.EXE.out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "CODE.EXE.out"));
}

struct SignedDamage {
  const char* what;
  // Turns the signed program into the damaged one, given the unsigned one's length.
  void (*damage)(std::string& program, std::size_t unsignedBytes);
  std::uint16_t site;
};

void PrintTo(const SignedDamage& c, std::ostream* os) { *os << c.what; }

class DamagedSignedProgram : public SignedProgram,
                             public ::testing::WithParamInterface<SignedDamage> {};

TEST_P(DamagedSignedProgram, IsRefusedBeforeAnythingIsCreated) {
  std::string program = signed_;
  GetParam().damage(program, unsigned_.size());
  const Run run = RunProgram(program);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.stream,
            testing::Report("Unzul\x84ssiger Funktionsaufruf", 0x1A2F, GetParam().site));
  EXPECT_FALSE(run.created);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedSignedProgram,
    ::testing::Values(
        SignedDamage{"a byte of the text changed after signing",
                     [](std::string& p, std::size_t unsignedBytes) {
                       p[testing::TextOffset(p.substr(0, unsignedBytes)) + 700] ^= 1;
                     },
                     0x0042},
        SignedDamage{"a byte of the code changed after signing",
                     [](std::string& p, std::size_t) { p[0x1400] ^= 1; }, 0x004B},
        SignedDamage{"a byte of the headers changed after signing",
                     [](std::string& p, std::size_t) { p[Number(p, 0x3C) + 8] ^= 1; }, 0x004B},
        SignedDamage{"bytes after the certificate table",
                     [](std::string& p, std::size_t) { p += std::string(8, '\0'); }, 0x0035},
        SignedDamage{"a certificate table that overlaps the frame",
                     [](std::string& p, std::size_t unsignedBytes) {
                       const std::size_t at = unsignedBytes - 16;
                       PutNumber(p, SecurityEntryAt(p), at);
                       PutNumber(p, SecurityEntryAt(p) + 4, p.size() - at);
                     },
                     0x0035},
        SignedDamage{"a certificate table that ends before the file does",
                     [](std::string& p, std::size_t) {
                       PutNumber(p, SecurityEntryAt(p) + 4, Number(p, SecurityEntryAt(p) + 4) - 8);
                     },
                     0x0035}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

// Output names for --target windows: a name Windows holds is written under exactly that name
// by the packed program under Wine; a device of Windows, whatever follows it, is refused by
// the packer with one line and status 1, nothing written.
struct WindowsName {
  const char* what;
  std::string name;
  bool taken;
};

void PrintTo(const WindowsName& row, std::ostream* out) { *out << row.what; }

class WindowsOutputName : public ::testing::TestWithParam<WindowsName> {};

TEST_P(WindowsOutputName, IsWrittenAsItIsOrRefusedWhenPacking) {
  const WindowsName& c = GetParam();
  TempDir dir;
  const fs::path program = dir.path() / "OUT.EXE";
  const auto packed = RunPacker(dir.path(), {"--target", "windows", "--name", c.name,
                                             TEPIMOLA_SHIPPED_ZIP, program.string()});
  if (!c.taken) {
    EXPECT_EQ(packed.status, 1);
    EXPECT_TRUE(packed.errors.starts_with(
        "tepimola-pack: a Windows program cannot write the output name \"" + c.name +
        "\": it names the device "))
        << packed.errors;
    EXPECT_EQ(packed.errors.find('\n'), packed.errors.size() - 1) << "one line";
    EXPECT_FALSE(fs::exists(program));
    return;
  }
  ASSERT_EQ(packed.status, 0) << packed.errors;
  REQUIRE_WINE();
  const fs::path run = dir.path() / "run";
  fs::create_directory(run);
  EXPECT_EQ(RunUnderWine(run, program.string()).status, 0);
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(run)) {
    made.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(made, std::vector<std::string>{c.name});
  EXPECT_TRUE(ReadFile(run / c.name) == ReadFile(TEPIMOLA_SHIPPED_ZIP)) << "the file differs";
}

INSTANTIATE_TEST_SUITE_P(
    Packer, WindowsOutputName,
    ::testing::Values(
        WindowsName{"port zero", "COM0", true},
        WindowsName{"printer port zero with an extension", "lpt0.txt", true},
        WindowsName{"a superscript four, no digit to Windows", "COM\xE2\x81\xB4.log", true},
        WindowsName{"umlauts and a space",
                    "Gr\xC3\xBC\xC3\x9F"
                    "e 1.txt",
                    true},
        WindowsName{"a device's name with more behind it", "CON x.txt", true},
        WindowsName{"the console with a space and an extension", "CON .txt", false},
        WindowsName{"the null device with a space and an extension", "nul .zip", false},
        WindowsName{"a port with a space and an extension", "COM1 .log", false},
        WindowsName{"a device with spaces and two extensions", "AUX  .a.b", false},
        WindowsName{"the console's input", "CONIN$", false},
        WindowsName{"the console's output", "CONOUT$", false},
        WindowsName{"the console's input with an extension", "conin$.txt", false},
        WindowsName{"the clock", "CLOCK$", false}, WindowsName{"port nine", "COM9", false},
        WindowsName{"printer port nine", "LPT9", false},
        WindowsName{"port superscript one", "COM\xC2\xB9", false},
        WindowsName{"port superscript two", "com\xC2\xB2.txt", false},
        WindowsName{"printer port superscript three", "LPT\xC2\xB3", false}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
