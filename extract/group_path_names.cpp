/*
 * Maps each decoder path to a fixed name; a value that is no enumerator falls through to the last
 * return.
 */
#include "extract/group_paths.h"

namespace tepimola::extract {

std::string_view GroupPathName(GroupPath path) {
  switch (path) {
    case GroupPath::kScalar:
      return "scalar";
    case GroupPath::kSsse3:
      return "SSSE3";
    case GroupPath::kAvx2:
      return "AVX2";
    case GroupPath::kAvx512Vbmi:
      return "AVX-512 VBMI";
  }
  return "unknown";
}

}  // namespace tepimola::extract
