#pragma once

// Runs a built program as a user would: in a directory of its own, standard input from
// /dev/null, standard output to a file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tepimola::testing {

struct ProgramRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // every byte it wrote to standard output
  std::string errors;  // what it wrote to standard error, when RunOptions asked for it
};

// How the run differs from a plain one.
struct RunOptions {
  // Put before the program: another program that runs it (unshare, setpriv, sh -c ...).
  std::vector<std::string> wrapper;
  // Limits set in the child just before it starts the program.
  std::vector<std::pair<int, rlim_t>> limits;
  // The directory is removed after the child has entered it.
  bool removeDirectory = false;
  // Directories entered one by one from the directory: a path too long to be entered at once.
  std::vector<std::string> descend;
  // Variables set for the program.
  std::vector<std::pair<std::string, std::string>> environment;
  // A program that does not end by then is killed (alarm survives exec), so a hang fails the
  // test instead of stopping the suite.
  unsigned timeoutSeconds = 30;
  // Standard error is caught in ProgramRun::errors instead of going to the test's own.
  bool catchErrors = false;
};

inline ProgramRun RunIn(const std::filesystem::path& directory, const std::string& program,
                        const std::vector<std::string>& arguments = {},
                        const RunOptions& options = {}) {
  const std::filesystem::path outPath =
      directory.parent_path() / (directory.filename().string() + ".stdout");
  const std::filesystem::path errorPath =
      directory.parent_path() / (directory.filename().string() + ".stderr");
  std::vector<std::string> command = options.wrapper;
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : command) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (options.catchErrors) {
      const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0 || dup2(errors, 2) < 0) {
        _exit(127);
      }
      close(errors);
    }
    close(in);
    close(out);
    if (options.removeDirectory && rmdir(directory.c_str()) != 0) {
      _exit(127);
    }
    for (const std::string& step : options.descend) {
      if (chdir(step.c_str()) != 0) {
        _exit(127);
      }
    }
    for (const auto& [name, value] : options.environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) {
        _exit(127);
      }
    }
    alarm(options.timeoutSeconds);
    // A path is started as the kernel starts it: execvp would hand a file the kernel refuses to
    // the shell as a script, which no user's shell does with a binary file.
    if (std::string_view(argv[0]).find('/') != std::string_view::npos) {
      execv(argv[0], argv.data());
    } else {
      execvp(argv[0], argv.data());
    }
    _exit(127);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  ProgramRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.output = ReadFile(outPath);
  std::filesystem::remove(outPath);
  if (options.catchErrors) {
    run.errors = ReadFile(errorPath);
    std::filesystem::remove(errorPath);
  }
  return run;
}

}  // namespace tepimola::testing
