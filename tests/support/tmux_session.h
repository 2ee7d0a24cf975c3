#pragma once

// A real terminal for end-to-end tests: a tmux server of its own (a fresh socket per session),
// one pane running an interactive shell with the locale given, read back with capture-pane.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tepimola::testing {

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Everything the shell command printed on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  std::array<char, 4096> buffer;
  std::size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), got);
  }
  pclose(pipe);
  return output;
}

class TmuxSession {
 public:
  static bool Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  // The shell starts in `directory`, or where the test runs when it is empty.
  TmuxSession(int width, int height, const std::string& locale,
              const std::filesystem::path& directory = {})
      : height_(height) {
    static int count = 0;
    socket_ = "tepimola-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    const std::string where = directory.empty() ? "" : " -c " + Quoted(directory.string());
    Tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + where +
         " -e LANG=" + locale + " -e LC_ALL=" + locale + " 'bash --norc --noprofile -i'");
    WaitFor([](const std::vector<std::string>& rows) { return !rows[0].empty(); });
    prompt_ = Screen()[0];
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession() { Tmux("kill-server"); }

  // The shell's prompt, as it showed first.
  const std::string& Prompt() const { return prompt_; }

  // The line typed into the shell, then Enter.
  void Type(const std::string& line) {
    Tmux("send-keys -l " + Quoted(line));
    Tmux("send-keys Enter");
  }
  // Keys by tmux's names: "C-c", "C-z".
  void Keys(const std::string& keys) { Tmux("send-keys " + keys); }

  // The pane's rows, trailing blanks dropped.
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    const std::string text = Tmux("capture-pane -p");
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (std::string& row : rows) {
      row.erase(row.find_last_not_of(' ') + 1);
    }
    rows.resize(static_cast<std::size_t>(height_));
    return rows;
  }

  // tmux's own view: "#{cursor_flag} #{scroll_region_upper} ..."
  std::string Display(const std::string& format) {
    std::string value = Tmux("display -p " + Quoted(format));
    if (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  }

  // Polls until the screen shows what `expected` wants; a loaded machine gets a minute.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& expected,
               std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (expected(Screen())) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool Shows(const std::string& text) {
    for (const std::string& row : Screen()) {
      if (row.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::vector<std::string>&) { return Shows(text); });
  }

  // The last row that shows anything is the shell's prompt: it waits for input.
  bool WaitForShellPrompt() {
    return WaitFor([&](const std::vector<std::string>& rows) {
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->empty()) {
          return *row == prompt_;
        }
      }
      return false;
    });
  }

  std::string Tmux(const std::string& arguments) {
    // The server reads the pane as UTF-8 whatever locale the pane itself is given.
    return CommandOutput("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + arguments +
                         " 2>/dev/null");
  }

 private:
  std::string socket_;
  int height_;
  std::string prompt_;
};

}  // namespace tepimola::testing
