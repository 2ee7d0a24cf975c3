#pragma once

// The decoder's paths for plain groups (decode_groups.h): the scalar one everywhere, vector
// ones where the build has them, chosen once for the processor the program runs on. Tests and
// benchmarks may force any path the processor runs, one at a time.

#include <cstdint>
#include <span>
#include <string_view>

#include "extract/decode_groups.h"

namespace tepimola::extract {

enum class GroupPath : std::uint8_t { kScalar, kSsse3, kAvx2, kAvx512Vbmi };

struct GroupPathKernels {
  GroupPath path;
  PlainGroupDecoder decodePlainGroups;
  SymbolStager stageSymbols;
  LineFeedFinder findLineFeeds;
};

// The paths this build has, the scalar one first.
std::span<const GroupPath> BuiltGroupPaths();
std::string_view GroupPathName(GroupPath path);
// The build has it and the processor has its instructions.
bool GroupPathRuns(GroupPath path);

// The path the decoder takes: the fastest one that runs, unless one was forced.
const GroupPathKernels& ActiveGroupPath();
// REQUIRES: GroupPathRuns(path).
void UseGroupPath(GroupPath path);

}  // namespace tepimola::extract
