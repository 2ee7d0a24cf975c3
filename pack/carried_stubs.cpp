/*
 * Searches the stub table by exact target name, and joins its names in table order for messages.
 */
#include "pack/carried_stubs.h"

#include <string>
#include <string_view>

namespace tepimola::tools {

const CarriedStub* FindCarriedStub(std::string_view target) {
  for (const CarriedStub& stub : CarriedStubs()) {
    if (stub.target == target) {
      return &stub;
    }
  }
  return nullptr;
}

std::string CarriedTargetNames() {
  std::string names;
  for (const CarriedStub& stub : CarriedStubs()) {
    // No separator goes in while the list is still empty.
    names += (names.empty() ? "" : ", ") + std::string(stub.target);
  }
  return names;
}

}  // namespace tepimola::tools
