#pragma once

// A terminal emulator for a test: a tmux server of its own with one shell in one pane.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tepimola::testing {

class Tmux {
 public:
  // A shell `sh` with the prompt "$ " in `directory`, in a UTF-8 locale.
  Tmux(const std::filesystem::path& directory, int width = 100, int height = 30)
      : socket_("tepimola-test-" + std::to_string(getpid()) + "-" + std::to_string(Next())) {
    Run("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -c '" +
        directory.string() + "' \"env PS1='$ ' LANG=C.UTF-8 LC_ALL=C.UTF-8 sh\"");
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  ~Tmux() { Run("kill-server"); }

  // Keys as tmux names them ("Enter", "Up") or, with literal, the text as typed.
  void Send(const std::string& keys, bool literal = false) {
    Run("send-keys -t 0 " + std::string(literal ? "-l " : "") + keys);
  }
  void Type(const std::string& text) { Send("'" + text + "'", true); }

  // The pane's lines as shown, trailing blanks and empty lines at the bottom cut.
  std::vector<std::string> Screen() {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : Run("capture-pane -p -t 0")) {
      if (c == '\n') {
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        line.clear();
      } else {
        line += c;
      }
    }
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    return lines;
  }

  bool Shows(const std::string& text) {
    for (const std::string& line : Screen()) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Waits up to 10 seconds for `text` somewhere on the screen.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (Shows(text)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until the shell shows its prompt on the last line, ready for input.
  bool WaitForShellPrompt() {
    for (int i = 0; i < 200; ++i) {
      const std::vector<std::string> lines = Screen();
      if (!lines.empty() && lines.back() == "$") {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static int Next() {
    static std::atomic<int> count{0};
    return ++count;
  }

  std::string Run(const std::string& arguments) {
    const std::string command =
        "tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[4096];
      for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.append(chunk, got);
      }
      pclose(pipe);
    }
    return output;
  }

  std::string socket_;
};

}  // namespace tepimola::testing
