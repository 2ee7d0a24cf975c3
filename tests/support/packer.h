#pragma once

// Runs the built packer as a user would, and looks at what it wrote.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tepimola::testing {

// The packer in `directory`, its standard error caught.
inline ProgramRun RunPacker(const std::filesystem::path& directory,
                            const std::vector<std::string>& arguments, RunOptions options = {}) {
  options.catchErrors = true;
  return RunIn(directory, TEPIMOLA_PACKER, arguments, options);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under a directory with its bytes (a directory as "<dir>", a file over a megabyte
// by its size, a link by where it points, anything else by its kind), to tell that nothing in
// it changed.
inline std::map<std::string, std::string> Contents(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (entry.is_symlink()) {
      contents[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
    } else if (entry.is_directory()) {
      contents[name] = "<dir>";
    } else if (!entry.is_regular_file()) {
      contents[name] = "<special>";
    } else if (entry.file_size() > (1U << 20)) {
      contents[name] = "<" + std::to_string(entry.file_size()) + " bytes>";
    } else {
      contents[name] = ReadFile(entry.path());
    }
  }
  return contents;
}

// A number of a packed program's trailer, the last 64 bytes, at `at` in it.
inline std::uint64_t TrailerNumber(const std::string& program, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(program[program.size() - 64 + at + i]);
  }
  return value;
}

// Where a packed program's text starts: the first field of its trailer.
inline std::uint64_t TextOffset(const std::string& program) { return TrailerNumber(program, 0, 8); }

// Where its text ends and its frame starts: the name, the padding, the chunks' digests.
inline std::uint64_t FrameOffset(const std::string& program) {
  return TextOffset(program) + TrailerNumber(program, 8, 8);
}

}  // namespace tepimola::testing
