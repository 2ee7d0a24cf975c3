#include "services/system/posix/terminal/terminal_description.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "services/system/posix/roomy_stack.h"

namespace tepimola::services {

namespace {

std::string* collected = nullptr;  // tputs hands over its bytes one by one, with no context

int Collect(int c) {
  collected->push_back(static_cast<char>(c));
  return c;
}

std::string Text(const char* name) {
  char* value = tigetstr(name);
  // terminfo marks a name that is not a string capability with the pointer (char*)-1.
  if (value == nullptr ||
      value == reinterpret_cast<char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return {};
  }
  return value;
}

int Number(const char* name) {
  const int value = tigetnum(name);
  return value > 0 ? value : 0;
}

std::string Padded(const char* capability) {
  std::string out;
  collected = &out;
  tputs(capability, 1, Collect);
  collected = nullptr;
  return out;
}

// The capability without its delays ("$<5>", "$<2*/>"): tputs would still send pad characters
// for them, which a terminal with flow control or without a pad character never needs.
std::string WithoutPadding(std::string_view capability) {
  std::string out;
  for (std::size_t at = 0; at < capability.size();) {
    if (capability.substr(at, 2) == "$<") {
      const std::size_t end = capability.find('>', at);
      const std::string_view delay =
          capability.substr(at + 2, end == std::string_view::npos ? 0 : end - at - 2);
      if (end != std::string_view::npos && !delay.empty() &&
          delay.find_first_not_of("0123456789.*/") == std::string_view::npos) {
        at = end + 1;
        continue;
      }
    }
    out += capability[at++];
  }
  return out;
}

// Loads the entry with the library's standard error on a pipe: it warns there of a damaged
// entry ("corrupt data found ...") even when asked for its error code, and may still say OK.
// Anything it said means the entry is not to be trusted.
bool SetUpQuietly(SystemCalls& system, const char* term, int fd) {
  int ends[2] = {-1, -1};
  const int saved = system.Duplicate(STDERR_FILENO);
  if (saved < 0 || system.Pipe(ends) != 0) {
    if (saved >= 0) {
      (void)system.Close(saved);
    }
    return false;  // without a way to keep it quiet, no terminfo at all
  }
  bool loaded = false;
  if (system.DuplicateTo(ends[1], STDERR_FILENO) == STDERR_FILENO) {
    int error = 0;
    // With the error out-parameter, an unknown terminal is reported instead of ending the
    // process. The reader takes 32 KiB of stack in one frame: on a stack with room for it.
    auto setUp = [&] { loaded = setupterm(term, fd, &error) == OK && error == 1; };
    RunWithRoomyStack(setUp);
    (void)system.DuplicateTo(saved, STDERR_FILENO);
    char said[1];
    if (system.Read(ends[0], said, sizeof said) > 0) {
      loaded = false;
    }
  }
  (void)system.Close(saved);
  (void)system.Close(ends[0]);
  (void)system.Close(ends[1]);
  return loaded;
}

}  // namespace

std::optional<TerminalDescription> LoadTerminalDescription(SystemCalls& system, const char* term,
                                                           int fd) {
  if (term == nullptr || *term == '\0') {
    return std::nullopt;
  }
  if (!SetUpQuietly(system, term, fd)) {
    return std::nullopt;
  }
  if (tigetflag("hc") > 0 || tigetflag("gn") > 0) {
    return std::nullopt;
  }
  TerminalDescription d;
  d.cursorAddress = Text("cup");
  d.scrollRegion = Text("csr");
  if (d.scrollRegion.rfind("\x1B[", 0) == 0 && d.scrollRegion.back() == 'r') {
    d.scrollRegionReset = "\x1B[r";
  }
  d.scrollForward = Text("ind");
  d.hideCursor = Text("civis");
  d.showCursor = Text("cnorm");
  d.defaultRendition = Text("sgr0");
  if (Text("u6") == "\x1B[%i%d;%dR") {
    d.positionRequest = Text("u7");
  }
  d.pasteOn = Text("BE");
  d.pasteOff = Text("BD");
  d.pasteStart = Text("PS");
  d.pasteEnd = Text("PE");
  if (d.pasteOn.empty() || d.pasteOff.empty() || d.pasteStart.empty() || d.pasteEnd.empty()) {
    d.pasteOn.clear();
    d.pasteOff.clear();
    d.pasteStart.clear();
    d.pasteEnd.clear();
  }
  d.screenLines = Number("lines");
  d.screenColumns = Number("cols");
  d.unpadded = tigetflag("xon") > 0 || tigetflag("npc") > 0;
  return d;
}

std::string TerminalDescription::Send(const std::string& capability) const {
  if (capability.empty()) {
    return {};
  }
  return unpadded ? WithoutPadding(capability) : Padded(capability.c_str());
}

std::string TerminalDescription::Send(const std::string& capability, int first, int second) const {
  if (capability.empty()) {
    return {};
  }
  const char* expanded = tiparm(capability.c_str(), first, second);
  if (expanded == nullptr) {
    return {};
  }
  return unpadded ? WithoutPadding(expanded) : Padded(expanded);
}

}  // namespace tepimola::services
