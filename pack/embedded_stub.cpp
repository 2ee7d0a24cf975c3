/*
 * Views the stub between two linked symbols; the length is their distance, so zero bytes count.
 */
#include "pack/embedded_stub.h"

#include <cstddef>

extern "C" const char tepimola_stub_begin[];
extern "C" const char tepimola_stub_end[];

namespace tepimola::tools {

std::string_view EmbeddedStub() {
  return {tepimola_stub_begin, static_cast<std::size_t>(tepimola_stub_end - tepimola_stub_begin)};
}

}  // namespace tepimola::tools
