// What a Windows program packed with the publisher's identity says of itself, read back by
// readers that are not the packer: Windows' own calls under Wine (GetFileVersionInfoW,
// VerQueryValueW, ExtractIconExW, in tests/windows/read_identity.cpp), icoutils' wrestool and
// LLVM's llvm-readobj; and what the packer refuses of it, in one line, with no OUTPUT.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/icon_fixture.h"
#include "support/packer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "windows/wine_run.h"

namespace tepimola {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunPacker;
using testing::TempDir;
using testing::WriteFile;

#define REQUIRE_WINDOWS_STUB()                        \
  if (!std::string(TEPIMOLA_WINDOWS_MISSING).empty()) \
  GTEST_SKIP() << "the packer carries no Windows program: " << TEPIMOLA_WINDOWS_MISSING

#define REQUIRE_TOOL(tool, package)                           \
  if (std::system("command -v " tool " >/dev/null") != 0)     \
  GTEST_SKIP() << tool " is not installed (Debian's " package \
                       "): no reader "                        \
                       "of resources but the packer"

// What Windows reads of the program at `program` (read_identity.cpp's lines).
std::string WindowsReads(const fs::path& program) {
  testing::RunOptions options;
  options.environment = testing::WineEnvironment();
  const auto run =
      testing::RunIn(program.parent_path(), TEPIMOLA_WINE,
                     {TEPIMOLA_WINDOWS_READ_IDENTITY, testing::WindowsPath(program)}, options);
  EXPECT_EQ(run.status, 0);
  return run.output;
}

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      out.append(buffer, got);
    }
    (void)::pclose(pipe);
  }
  return out;
}

// A publisher's identity, in German, Japanese and beyond the Basic Multilingual Plane.
const std::vector<std::string> kIdentity = {"--product",
                                            "Bericht \xC3\x9C"
                                            "bersicht \xE6\x97\xA5\xE6\x9C\xAC",
                                            "--company",
                                            "M\xC3\xBCller & S\xC3\xB6hne GmbH",
                                            "--description",
                                            "Entpackt den Bericht \xF0\x9F\x93\xA6",
                                            "--copyright",
                                            "\xC2\xA9 2026 M\xC3\xBCller & S\xC3\xB6hne",
                                            "--file-version",
                                            "2.7.65535.0",
                                            "--product-version",
                                            "2026.4.1.9"};

class PublisherIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_WINDOWS_STUB();
    WriteFile(dir_.path() / "report.ico", testing::IconFile());
  }

  fs::path Pack(std::vector<std::string> options, const std::string& output) {
    std::vector<std::string> arguments = {"--target", "windows"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(TEPIMOLA_DOC_FILE);
    arguments.push_back(output);
    const auto packed = RunPacker(dir_.path(), arguments);
    EXPECT_EQ(packed.status, 0) << packed.errors;
    return dir_.path() / output;
  }

  fs::path PackIdentified() {
    std::vector<std::string> options = kIdentity;
    options.insert(options.end(), {"--icon", (dir_.path() / "report.ico").string()});
    return Pack(options, "SETUP.EXE");
  }

  TempDir dir_;
};

TEST_F(PublisherIdentity, WindowsReadsWhatThePublisherSet) {
  REQUIRE_WINE();
  const fs::path program = PackIdentified();
  EXPECT_EQ(WindowsReads(program),
            "Fixed=2.7.65535.0 2026.4.1.9\n"
            "CompanyName=M\xC3\xBCller & S\xC3\xB6hne GmbH\n"
            "FileDescription=Entpackt den Bericht \xF0\x9F\x93\xA6\n"
            "FileVersion=2.7.65535.0\n"
            "InternalName=SETUP.EXE\n"
            "LegalCopyright=\xC2\xA9 2026 M\xC3\xBCller & S\xC3\xB6hne\n"
            "OriginalFilename=SETUP.EXE\n"
            "ProductName=Bericht \xC3\x9C"
            "bersicht \xE6\x97\xA5\xE6\x9C\xAC\n"
            "ProductVersion=2026.4.1.9\n"
            "Icons=1 Large=32x32 Small=16x16\n");
  // And it runs as it does without them.
  fs::create_directory(dir_.path() / "run");
  EXPECT_EQ(testing::RunUnderWine(dir_.path() / "run", program.string()).status, 0);
  EXPECT_TRUE(ReadFile(dir_.path() / "run" / "FEHLER.TXT") == ReadFile(TEPIMOLA_DOC_FILE));
}

TEST_F(PublisherIdentity, WhatIsNotGivenIsThePacksOwn) {
  REQUIRE_WINE();
  EXPECT_EQ(WindowsReads(Pack({}, "Setup.exe")),
            "Fixed=0.0.0.0 0.0.0.0\n"
            "CompanyName absent\n"
            "FileDescription=FEHLER.TXT\n"
            "FileVersion=0.0.0.0\n"
            "InternalName=Setup.exe\n"
            "LegalCopyright absent\n"
            "OriginalFilename=Setup.exe\n"
            "ProductName=FEHLER.TXT\n"
            "ProductVersion=0.0.0.0\n"
            "Icons=0 Large=none Small=none\n");
  // One version given stands for the other; --name is the product's default.
  EXPECT_EQ(WindowsReads(Pack({"--name", "Daten.bin", "--product-version", "3.1.0.0"}, "D.EXE"))
                .substr(0, 30),
            "Fixed=3.1.0.0 3.1.0.0\nCompanyN");
  EXPECT_NE(WindowsReads(dir_.path() / "D.EXE").find("ProductName=Daten.bin\n"), std::string::npos);
  // OUTPUT's name as Windows stores it, without the dots and spaces at its end.
  fs::rename(Pack({}, "SETUPD.EXE. "), dir_.path() / "SETUPD.EXE");
  const std::string read = WindowsReads(dir_.path() / "SETUPD.EXE");
  EXPECT_NE(read.find("\nOriginalFilename=SETUPD.EXE\n"), std::string::npos) << read;
  EXPECT_NE(read.find("\nInternalName=SETUPD.EXE\n"), std::string::npos) << read;
  // A name the version information cannot hold needs no default when one is given.
  Pack({"--original-name", "AB.EXE"}, "A\nB.EXE");
}

TEST_F(PublisherIdentity, WrestoolFindsTheIconFileAndTheManifestAsTheyWere) {
  REQUIRE_TOOL("wrestool", "icoutils");
  const fs::path program = PackIdentified();
  const std::string quoted = std::string("'") + program.string() + "'";
  // The group with its images, put together again as an icon file: the publisher's, byte
  // for byte (wrestool pads what it writes with zeros).
  const std::string icon = Output("wrestool -x --type=14 " + quoted);
  ASSERT_GE(icon.size(), testing::IconFile().size());
  EXPECT_TRUE(icon.substr(0, testing::IconFile().size()) == testing::IconFile());
  EXPECT_EQ(icon.find_first_not_of('\0', testing::IconFile().size()), std::string::npos);
  WriteFile(dir_.path() / "back.ico", icon);
  EXPECT_EQ(Output(std::string("icotool -l '") + (dir_.path() / "back.ico").string() + "'"),
            Output(std::string("icotool -l '") + (dir_.path() / "report.ico").string() + "'"));
  const std::string stub = std::string("'") + TEPIMOLA_WINDOWS_STUB + "'";
  const std::string manifest = Output("wrestool -x --type=24 --raw " + stub);
  EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
  EXPECT_TRUE(Output("wrestool -x --type=24 --raw " + quoted) == manifest);
  // The version resource holds the texts in UTF-16 as written.
  const std::string version = Output("wrestool -x --type=16 --raw " + quoted);
  EXPECT_NE(version.find(std::string("M\0\xFC\0l\0l\0e\0r\0", 12)), std::string::npos);
}

TEST_F(PublisherIdentity, LlvmReadobjReadsTheResourceTree) {
  REQUIRE_TOOL("llvm-readobj", "llvm");
  const std::string tree =
      Output(std::string("llvm-readobj --coff-resources '") + PackIdentified().string() + "' 2>&1");
  EXPECT_NE(tree.find("Total Number of Resources: 6"), std::string::npos) << tree;
  for (const char* type :
       {"ICON (ID 3)", "GROUP_ICON (ID 14)", "VERSIONINFO (ID 16)", "MANIFEST (ID 24)"}) {
    EXPECT_NE(tree.find(std::string("Type: ") + type), std::string::npos) << type << "\n" << tree;
  }
  EXPECT_EQ(tree.find("error"), std::string::npos) << tree;
}

TEST_F(PublisherIdentity, TheStubSaysItIsTheDevelopersAndTheLicenceTravels) {
  const std::string stub = ReadFile(TEPIMOLA_WINDOWS_STUB);
  EXPECT_NE(stub.find(std::string("T\0h\0e\0 \0T\0E\0P\0I\0M\0O\0L\0A\0 \0d\0e\0v\0", 32)),
            std::string::npos);
  const std::string program = ReadFile(PackIdentified());
  EXPECT_NE(program.find("Permission is hereby granted, free of charge"), std::string::npos);
  EXPECT_NE(program.find("Copyright (c) 2026 The TEPIMOLA developers"), std::string::npos);
}

struct Refusal {
  const char* what;
  std::vector<std::string> options;  // before FILE OUTPUT
  int status;
  const char* starts;  // the line's start, after "tepimola-pack: "
  std::string output = "OUT.EXE";
};

void PrintTo(const Refusal& row, std::ostream* out) { *out << row.what; }

class RefusedIdentity : public ::testing::TestWithParam<Refusal> {};

// An icon file of one 16x16 image, `image`.
std::string IconOf(const std::string& image) {
  using testing::icon_detail::Put;
  std::string file;
  Put(file, 0, 2);
  Put(file, 1, 2);
  Put(file, 1, 2);
  file += std::string("\x10\x10\0\0", 4);
  Put(file, 1, 2);
  Put(file, 32, 2);
  Put(file, static_cast<std::uint32_t>(image.size()), 4);
  Put(file, 22, 4);
  return file + image;
}

// A bitmap of 16x16 pixels whose header says `width`x`height` and `bits`, with `bytes` of
// pixels and mask behind it.
std::string BitmapOf(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                     std::size_t bytes) {
  std::string image = testing::icon_detail::Bitmap(16, 0xFF2060C0U).substr(0, 40);
  for (std::size_t i = 0; i < 4; ++i) {
    image[4 + i] = static_cast<char>(width >> (8 * i));
    image[8 + i] = static_cast<char>(height >> (8 * i));
  }
  image[14] = static_cast<char>(bits);
  return image + std::string(bytes, '\0');
}

// The icon files each of a fault of its images, in `directory`.
void WriteDamagedIcons(const fs::path& directory) {
  using testing::icon_detail::Png;
  const std::string png = Png(16, 0x2060C0FFU);
  WriteFile(directory / "png-signature.ico", IconOf(png.substr(0, 8)));
  WriteFile(directory / "png-cut.ico", IconOf(png.substr(0, 30)));
  WriteFile(directory / "png-no-end.ico", IconOf(png.substr(0, png.size() - 12)));
  std::string crc = png;
  crc[60] = static_cast<char>(crc[60] ^ 1);  // a byte of the pixels, in IDAT
  WriteFile(directory / "png-crc.ico", IconOf(crc));
  std::string first = png;
  first[12] = 'i';  // the header chunk's type
  WriteFile(directory / "png-no-header.ico", IconOf(first));
  // 16x16 of 32 bits: 1024 bytes of colours, 64 of mask.
  WriteFile(directory / "bmp-header-only.ico", IconOf(BitmapOf(16, 32, 32, 0)));
  WriteFile(directory / "bmp-no-mask.ico", IconOf(BitmapOf(16, 32, 32, 1024)));
  WriteFile(directory / "bmp-huge.ico", IconOf(BitmapOf(100000, 200000, 32, 1088)));
  // 8 bits: a palette of 256 colours comes first.
  WriteFile(directory / "bmp-no-palette.ico", IconOf(BitmapOf(16, 32, 8, 256 + 64)));
  WriteFile(directory / "bmp-depth.ico", IconOf(BitmapOf(16, 32, 7, 1088)));
}

TEST_P(RefusedIdentity, IsOneLineAndNoOutput) {
  const Refusal& c = GetParam();
  if (c.status == 1) {
    REQUIRE_WINDOWS_STUB();
  }
  TempDir dir;
  WriteFile(dir.path() / "empty.ico", "");
  WriteFile(dir.path() / "text.ico", "not an icon\n");
  WriteFile(dir.path() / "short.ico", testing::IconFile().substr(0, 100));
  std::string large = testing::IconFile();
  large.resize((std::size_t{4} << 20) + 1);
  WriteFile(dir.path() / "large.ico", large);
  fs::create_directory(dir.path() / "folder.ico");
  WriteDamagedIcons(dir.path());
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {TEPIMOLA_DOC_FILE, c.output});
  const auto packed = RunPacker(dir.path(), arguments);
  EXPECT_EQ(packed.status, c.status);
  EXPECT_TRUE(packed.errors.starts_with(std::string("tepimola-pack: ") + c.starts))
      << packed.errors;
  const std::string line = packed.errors.substr(0, packed.errors.find('\n') + 1);
  if (c.status == 1) {
    EXPECT_EQ(line, packed.errors) << "one line";
  } else {
    EXPECT_EQ(packed.errors.substr(line.size()).rfind("usage: ", 0), 0U) << packed.errors;
  }
  EXPECT_FALSE(fs::exists(dir.path() / c.output));
}

const std::vector<std::string> kWindows = {"--target", "windows"};

std::vector<std::string> Windows(std::vector<std::string> more) {
  more.insert(more.begin(), kWindows.begin(), kWindows.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Packer, RefusedIdentity,
    ::testing::Values(
        Refusal{"an empty icon file", Windows({"--icon", "empty.ico"}), 1,
                "--icon empty.ico: is empty"},
        Refusal{"a text as icon", Windows({"--icon", "text.ico"}), 1,
                "--icon text.ico: is no icon file"},
        Refusal{"an icon file cut short", Windows({"--icon", "short.ico"}), 1,
                "--icon short.ico: is cut short"},
        Refusal{"an icon file too large", Windows({"--icon", "large.ico"}), 1,
                "--icon large.ico: holds more than 4194304 bytes"},
        Refusal{"a missing icon file", Windows({"--icon", "missing.ico"}), 1,
                "missing.ico: cannot open"},
        Refusal{"a directory as icon", Windows({"--icon", "folder.ico"}), 1,
                "folder.ico: cannot read"},
        Refusal{"a PNG of its signature alone", Windows({"--icon", "png-signature.ico"}), 1,
                "--icon png-signature.ico: is cut short: its image 1, a PNG image, ends before "
                "its last chunk (IEND)"},
        Refusal{"a PNG cut after 30 bytes", Windows({"--icon", "png-cut.ico"}), 1,
                "--icon png-cut.ico: is cut short: its image 1, a PNG image, has a chunk longer"},
        Refusal{"a PNG without its end", Windows({"--icon", "png-no-end.ico"}), 1,
                "--icon png-no-end.ico: is cut short: its image 1, a PNG image, ends before"},
        Refusal{"a PNG with a wrong CRC", Windows({"--icon", "png-crc.ico"}), 1,
                "--icon png-crc.ico: is damaged: its image 1, a PNG image, fails the CRC of its "
                "chunk IDAT"},
        Refusal{"a PNG without its header first", Windows({"--icon", "png-no-header.ico"}), 1,
                "--icon png-no-header.ico: is damaged: its image 1, a PNG image, does not start "
                "with its header"},
        Refusal{"a bitmap without its pixels", Windows({"--icon", "bmp-header-only.ico"}), 1,
                "--icon bmp-header-only.ico: is cut short: its image 1, a bitmap, holds 16x16 "
                "pixels of 32 bits, which take 1128 bytes with its mask, not 40"},
        Refusal{"a bitmap without its mask", Windows({"--icon", "bmp-no-mask.ico"}), 1,
                "--icon bmp-no-mask.ico: is cut short: its image 1, a bitmap, holds 16x16"},
        Refusal{"a bitmap of 100000x100000", Windows({"--icon", "bmp-huge.ico"}), 1,
                "--icon bmp-huge.ico: is damaged: its image 1, a bitmap, has a size no icon has"},
        Refusal{"a bitmap of 8 bits without its palette", Windows({"--icon", "bmp-no-palette.ico"}),
                1,
                "--icon bmp-no-palette.ico: is cut short: its image 1, a bitmap, holds 16x16 "
                "pixels of 8 bits, which take 1384 bytes"},
        Refusal{"a bitmap of 7 bits", Windows({"--icon", "bmp-depth.ico"}), 1,
                "--icon bmp-depth.ico: is damaged: its image 1, a bitmap, has planes or a depth"},
        Refusal{"a version of three numbers", Windows({"--file-version", "1.2.3"}), 2,
                "--file-version takes four numbers"},
        Refusal{"a version of five numbers", Windows({"--product-version", "1.2.3.4.5"}), 2,
                "--product-version takes four numbers"},
        Refusal{"a version number past 65535", Windows({"--file-version", "1.2.3.65536"}), 2,
                "--file-version takes four numbers"},
        Refusal{"a version with a sign", Windows({"--file-version", "1.+2.3.4"}), 2,
                "--file-version takes four numbers"},
        Refusal{"an empty version part", Windows({"--file-version", "1..3.4"}), 2,
                "--file-version takes four numbers"},
        Refusal{"a product name too long", Windows({"--product", std::string(1025, 'x')}), 2,
                "--product \"x"},
        Refusal{"a tab in the company", Windows({"--company", "A\tB"}), 2,
                "--company \"A\\tB\": a control character"},
        Refusal{"a C1 control in the description",
                Windows({"--description",
                         "A\xC2\x9B"
                         "B"}),
                2, "--description \"A\\u009bB\": a control character"},
        Refusal{"a description not UTF-8",
                Windows({"--description",
                         "Gr\xFC\xDF"
                         "e"}),
                2, "--description \"Gr\\xfc\\xdfe\": not UTF-8"},
        Refusal{"an empty copyright", Windows({"--copyright", ""}), 2,
                "--copyright \"\": takes a text of 1 to 1024"},
        // Where an option is not given, what stands for it keeps the same rules.
        Refusal{"a line feed in OUTPUT's name", kWindows, 2,
                "OUTPUT's name \"A\\nB.EXE\" as OriginalFilename and InternalName: a control "
                "character has no place in a version resource; give --original-name",
                "A\nB.EXE"},
        Refusal{"a DEL in OUTPUT's name", kWindows, 2,
                "OUTPUT's name \"A\\x7fB.EXE\" as OriginalFilename and InternalName: a control",
                "A\x7f"
                "B.EXE"},
        Refusal{"OUTPUT's name not UTF-8", kWindows, 2,
                "OUTPUT's name \"caf\\xe9.EXE\" as OriginalFilename and InternalName: not UTF-8; "
                "give --original-name",
                "caf\xE9.EXE"},
        Refusal{"a C1 control in the name it writes",
                Windows({"--name",
                         "a\xC2\x85"
                         "b"}),
                2,
                "the name it writes \"a\\u0085b\" as ProductName and FileDescription: a control "
                "character has no place in a version resource; give --product and --description"},
        Refusal{"a C1 control in the name it writes, the product given",
                Windows({"--product", "P", "--name",
                         "a\xC2\x85"
                         "b"}),
                2, "the name it writes \"a\\u0085b\" as FileDescription: a control"},
        Refusal{"identity for Linux",
                {"--target", "linux-x86-64", "--product", "P"},
                2,
                "--product, --company"},
        Refusal{
            "an icon for the default target", {"--icon", "empty.ico"}, 2, "--product, --company"}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
