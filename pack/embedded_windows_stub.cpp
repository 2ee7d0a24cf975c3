/*
 * Gives the Windows stub as a view of the bytes from its begin symbol up to its end symbol.
 */
#include <cstddef>

#include "pack/embedded_stub.h"

extern "C" const char tepimola_windows_stub_begin[];
extern "C" const char tepimola_windows_stub_end[];

namespace tepimola::tools {

std::string_view EmbeddedWindowsStub() {
  return {tepimola_windows_stub_begin,
          static_cast<std::size_t>(tepimola_windows_stub_end - tepimola_windows_stub_begin)};
}

}  // namespace tepimola::tools
