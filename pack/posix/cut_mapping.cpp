#include "pack/posix/cut_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tepimola::tools {

namespace {

std::atomic<std::uintptr_t> watchedStart{0};
std::atomic<std::uintptr_t> watchedEnd{0};
std::atomic<bool> cut{false};

// Runs on the thread whose read faulted. A fault outside the watched mapping (or none watched)
// is a fault of the packer's own: the default action is put back and the read, made again,
// ends the process as it would have without this handler. mmap is one system call with no
// lock of the C library's, so a handler may make it.
void OnFault(int signal, siginfo_t* info, void* /*context*/) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t start = watchedStart.load();
  const std::uintptr_t end = watchedEnd.load();
  if (start == 0 || at < start || at >= end) {
    (void)::signal(signal, SIG_DFL);
    return;
  }
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  char* const from = static_cast<char*>(info->si_addr) - at % page;
  // Every page from the fault to the end of the mapping at once: later reads find zeros there
  // and fault no more. Another thread may do the same for a later page; both maps are zeros.
  if (::mmap(from, end - (at - at % page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) == MAP_FAILED) {
    (void)::signal(signal, SIG_DFL);
    return;
  }
  cut.store(true);
}

}  // namespace

void WatchMapping(const void* base, std::size_t size) {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    (void)::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
  cut.store(false);
  const auto start = reinterpret_cast<std::uintptr_t>(base);
  watchedEnd.store(start + size);
  watchedStart.store(start);
}

bool MappingCut() { return cut.load(); }

void StopWatchingMapping() {
  watchedStart.store(0);
  watchedEnd.store(0);
}

}  // namespace tepimola::tools
