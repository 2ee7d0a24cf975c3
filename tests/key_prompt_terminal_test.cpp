// The key prompt in a real terminal: after a failure report the run waits for one key, shows
// nothing of it, and leaves nothing of it for the shell.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/blocked_in_read.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tepimola {
namespace {

using testing::TempDir;
using testing::TmuxSession;

const std::string kReport = "Pfad-/Datei-Zugriffsfehler in Modul TEPIMOLA an Adresse 1C07:00B9";
const std::string kPrompt = "Beliebige Taste zum Fortsetzen drücken";

// A run that fails at once: a directory stands at the output's name.
class KeyPromptInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) {
      GTEST_SKIP() << "tmux is not installed: no terminal emulator to run the program in";
    }
    tmux_.emplace(100, 30, "C.UTF-8", dir_.path());
    std::filesystem::create_directory(dir_.path() / "TEPIMOLA.ZIP");
    ASSERT_TRUE(tmux_->WaitForShellPrompt());
  }

  void StartProgram(const std::string& redirection = "") {
    tmux_->Type(std::string(TEPIMOLA_PROGRAM) + redirection + "; echo status=$?");
  }

  // The run still waits: no status after a while.
  bool StillWaiting() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return !tmux_->Shows("status=75");
  }

  // The line that shows the prompt shows nothing else: no key was echoed on it.
  void ExpectPromptLineClean() {
    bool found = false;
    for (const std::string& line : tmux_->Screen()) {
      if (line.find(kPrompt) != std::string::npos) {
        found = true;
        EXPECT_EQ(line.substr(line.find(kPrompt)), kPrompt);
      }
    }
    EXPECT_TRUE(found);
  }

  // Nothing of the key is left for the shell: the next command reaches it as typed.
  void ExpectShellGetsNothingLeftOver() {
    ASSERT_TRUE(tmux_->WaitForShellPrompt());
    tmux_->Type("echo clean");
    ASSERT_TRUE(tmux_->WaitForText("clean"));
    ASSERT_TRUE(tmux_->WaitForShellPrompt());
    std::vector<std::string> lines = tmux_->Screen();
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], tmux_->Prompt() + " echo clean");
    EXPECT_EQ(lines[lines.size() - 2], "clean");
  }

  TempDir dir_;
  std::optional<TmuxSession> tmux_;  // started once tmux is known to be there
};

TEST_F(KeyPromptInTerminal, OneKeyEndsTheRunUnseen) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForText(kPrompt));
  EXPECT_TRUE(tmux_->Shows(kReport));
  EXPECT_TRUE(StillWaiting());
  tmux_->Keys("x");
  ASSERT_TRUE(tmux_->WaitForText("status=75"));
  ExpectPromptLineClean();
  ExpectShellGetsNothingLeftOver();
}

TEST_F(KeyPromptInTerminal, AnArrowKeyIsOneKeyAndNoneOfItIsLeft) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForText(kPrompt));
  tmux_->Keys("Up");
  ASSERT_TRUE(tmux_->WaitForText("status=75"));
  ExpectPromptLineClean();
  ExpectShellGetsNothingLeftOver();
}

TEST_F(KeyPromptInTerminal, KeysTypedBeforeThePromptDoNotAnswerIt) {
  tmux_->Type(std::string("sleep 2; ") + TEPIMOLA_PROGRAM + "; echo status=$?");
  tmux_->Keys("-l abc");  // typed ahead while the shell still sleeps
  ASSERT_TRUE(tmux_->WaitForText(kPrompt));
  EXPECT_TRUE(StillWaiting()) << "the typed-ahead keys were taken for the key";
  tmux_->Keys("x");
  ASSERT_TRUE(tmux_->WaitForText("status=75"));
  ExpectShellGetsNothingLeftOver();
}

TEST_F(KeyPromptInTerminal, NoKeyIsAwaitedWithStandardInputRedirected) {
  StartProgram(" </dev/null");
  ASSERT_TRUE(tmux_->WaitForText("status=75"));
  EXPECT_TRUE(tmux_->Shows(kReport));
  EXPECT_FALSE(tmux_->Shows(kPrompt));
}

// Stopped at the prompt and continued: the prompt's row stays as it was, and one key, unseen,
// still ends the run.
TEST_F(KeyPromptInTerminal, AStopAtThePromptKeepsItsSingleKey) {
  tmux_->Type("sh -c 'echo $$ > pid; exec \"$0\"' " + std::string(TEPIMOLA_PROGRAM));
  ASSERT_TRUE(tmux_->WaitForText(kPrompt));
  const pid_t pid = std::stoi(testing::ReadFile(dir_.path() / "pid"));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux_->WaitForText("Stopped"));
  ASSERT_TRUE(tmux_->WaitForShellPrompt());
  ExpectPromptLineClean();
  tmux_->Type("fg");
  ASSERT_TRUE(tmux_->WaitForText(TEPIMOLA_PROGRAM));
  EXPECT_TRUE(StillWaiting());
  tmux_->Keys("x");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(kill(pid, 0), 0) << "one key did not end the run";
  ExpectPromptLineClean();
  for (const std::string& line : tmux_->Screen()) {
    EXPECT_NE(line, "x") << "the key was echoed";
  }
  ExpectShellGetsNothingLeftOver();
}

// How a paste reaches the prompt in tmux: the program's TERM, and whether tmux is told to put
// the marks around it (given only where the program asked for them).
struct PasteCase {
  const char* what;
  const char* term;
  bool bracketed;
};

void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.what; }

class PasteAtThePrompt : public KeyPromptInTerminal,
                         public ::testing::WithParamInterface<PasteCase> {};

// 1,000 letters and a command pasted at the prompt: one key that ends it, nothing of it for the
// shell to run, the settings as before, and no marks on a paste after the run.
TEST_P(PasteAtThePrompt, IsOneKeyAndNothingReachesTheShell) {
  const PasteCase& c = GetParam();
  std::ofstream(dir_.path() / "paste") << std::string(1000, 'p') << "\necho INJECTED-BY-PASTE\n";
  std::ofstream(dir_.path() / "probe") << "probe\n";
  tmux_->Type(std::string("s=$(stty -g); ") + c.term + " sh -c 'echo $$ > pid; exec \"$0\"' " +
              TEPIMOLA_PROGRAM +
              "; echo status=$?; [ \"$(stty -g)\" = \"$s\" ] && echo same-settings; cat -v");
  ASSERT_TRUE(tmux_->WaitForText(kPrompt));
  const pid_t pid = std::stoi(testing::ReadFile(dir_.path() / "pid"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!testing::BlockedInRead(pid, 0) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string paste = c.bracketed ? "paste-buffer -p" : "paste-buffer";
  tmux_->Tmux("load-buffer " + testing::Quoted((dir_.path() / "paste").string()));
  tmux_->Tmux(paste);
  ASSERT_TRUE(tmux_->WaitForText("status=75")) << "the paste did not end the prompt";
  EXPECT_TRUE(tmux_->WaitForText("same-settings"));
  ExpectPromptLineClean();
  // A paste to the command run next comes as it would have without the run: unmarked.
  tmux_->Tmux("load-buffer " + testing::Quoted((dir_.path() / "probe").string()));
  tmux_->Tmux("paste-buffer -p");
  ASSERT_TRUE(tmux_->WaitFor([](const std::vector<std::string>& rows) {
    return std::count(rows.begin(), rows.end(), "probe") == 2;  // echoed, then written by cat
  })) << ::testing::PrintToString(tmux_->Screen());
  tmux_->Keys("C-d");
  // Nothing of the paste anywhere, the lines scrolled off the pane included: not run by the
  // shell, not read by cat.
  const std::string everything = tmux_->Tmux("capture-pane -p -S -");
  EXPECT_EQ(everything.find("INJECTED-BY-PASTE"), std::string::npos) << everything;
  EXPECT_EQ(everything.find("ppp"), std::string::npos) << everything;
  ExpectShellGetsNothingLeftOver();
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, PasteAtThePrompt,
    ::testing::Values(PasteCase{"marked", "TERM=tmux-256color", true},
                      PasteCase{"unmarked, though asked for", "TERM=tmux-256color", false},
                      PasteCase{"marks unknown to the program", "TERM=screen", true}),
    [](const auto& row) { return testing::CaseName(row.param.what); });

}  // namespace
}  // namespace tepimola
