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

// Where a packed program's text starts: the first field of its trailer, the last 48 bytes.
inline std::uint64_t TextOffset(const std::string& program) {
  std::uint64_t offset = 0;
  for (std::size_t i = 8; i-- > 0;) {
    offset = offset << 8 | static_cast<unsigned char>(program[program.size() - 48 + i]);
  }
  return offset;
}

}  // namespace tepimola::testing
