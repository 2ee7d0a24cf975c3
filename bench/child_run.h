#pragma once

// A program run as a child for the benchmarks: its wall time, peak memory and status, measured
// by the launcher (launcher.c), so the peak is the program's own and not the benchmark's.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tepimola::bench {

struct ChildRun {
  double seconds = 0;
  long peakKiB = 0;  // the program's peak resident set
  int status = -1;
};

// Runs argv in `directory`, standard input on /dev/null and standard output on `output`.
inline ChildRun RunChild(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory,
                         const std::string& output = "/dev/null") {
  std::vector<char*> args = {const_cast<char*>(TEPIMOLA_LAUNCHER)};
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  ChildRun run;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t launcher = 0;
  const bool started =
      posix_spawn(&launcher, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  if (started) {
    char text[128] = {};
    std::size_t got = 0;
    for (ssize_t n;
         got < sizeof text - 1 && (n = read(report[0], text + got, sizeof text - 1 - got)) > 0;) {
      got += static_cast<std::size_t>(n);
    }
    int wstatus = 0;
    waitpid(launcher, &wstatus, 0);
    if (std::sscanf(text, "%lf %ld %d", &run.seconds, &run.peakKiB, &run.status) != 3) {
      run.status = -1;
    }
  }
  close(report[0]);
  return run;
}

}  // namespace tepimola::bench
