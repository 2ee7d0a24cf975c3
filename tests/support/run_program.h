#pragma once

// Runs a built program as a user would: in a directory of its own, standard input from
// /dev/null, standard output to a file.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tepimola::testing {

struct ProgramRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // every byte it wrote to standard output
};

inline ProgramRun RunIn(const std::filesystem::path& directory, const std::string& program,
                        const std::vector<std::string>& arguments = {}) {
  const std::filesystem::path outPath = directory.parent_path() /
                                        (directory.filename().string() + ".stdout");
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  ProgramRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.output = ReadFile(outPath);
  std::filesystem::remove(outPath);
  return run;
}

}  // namespace tepimola::testing
