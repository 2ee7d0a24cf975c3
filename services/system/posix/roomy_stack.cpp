#include "services/system/posix/roomy_stack.h"

#include <sys/resource.h>
#include <ucontext.h>

#include <cstdlib>

namespace tepimola::services {

namespace {

// A stack limit at least this large is taken as room enough; the default is 8 MiB.
constexpr rlim_t kLargeLimit = rlim_t{1024} * 1024;

struct Work {
  void (*work)(void*);
  void* context;
};

// The work of the one call in progress: the context's entry takes no argument it could carry.
const Work* current = nullptr;
// The two contexts, near 2 KiB, out of the small stack they are there to spare.
ucontext_t caller;
ucontext_t callee;

void RunCurrent() { current->work(current->context); }

bool LimitIsLarge() {
  struct rlimit limit = {};
  return getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         limit.rlim_cur >= kLargeLimit;
}

// Switches to a stack of its own for the work and back when it returns: no thread, so signals
// are handled as ever (on that stack while the work runs). The pages it does not touch cost
// nothing.
bool RunOnStackOfItsOwn(const Work& work) {
  void* stack = std::malloc(kRoomyStackBytes);
  if (stack == nullptr) {
    return false;
  }
  bool ran = false;
  if (getcontext(&callee) == 0) {
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = kRoomyStackBytes;
    callee.uc_link = &caller;
    makecontext(&callee, RunCurrent, 0);
    current = &work;
    ran = swapcontext(&caller, &callee) == 0;
    current = nullptr;
  }
  std::free(stack);
  return ran;
}

}  // namespace

void RunWithRoomyStack(void (*work)(void*), void* context) {
  const Work run{work, context};
  if (LimitIsLarge() || !RunOnStackOfItsOwn(run)) {
    work(context);
  }
}

}  // namespace tepimola::services
