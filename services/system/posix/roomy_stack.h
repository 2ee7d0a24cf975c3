#pragma once

// Work that needs more stack than a small stack limit leaves (terminfo's reader takes 32 KiB
// in one frame), run where it has room, so the run needs no more stack than the limit allows.

#include <cstddef>

namespace tepimola::services {

// Stack enough for terminfo's reader and what it calls, many times over.
inline constexpr std::size_t kRoomyStackBytes = std::size_t{256} * 1024;

// Calls work(context) on the caller's stack when its limit is large (as by default), else on a
// stack of kRoomyStackBytes of its own, on the same thread, and returns once it is done. Where
// that stack cannot be had, it is called on the caller's stack after all. The work must not
// throw (an exception cannot leave the other stack).
void RunWithRoomyStack(void (*work)(void*), void* context);

// The same for any callable.
template <typename Work>
void RunWithRoomyStack(Work& work) {
  RunWithRoomyStack([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

}  // namespace tepimola::services
