// The paths of a build for any processor but x86-64: the scalar one alone.

#include <array>

#include "extract/group_kernels.h"
#include "extract/group_paths.h"

namespace tepimola::extract {

namespace {

constexpr GroupPathKernels kScalar = {GroupPath::kScalar, scalar::DecodePlainGroups,
                                      scalar::StageSymbols, scalar::FindLineFeeds};
constexpr std::array<GroupPath, 1> kBuilt = {GroupPath::kScalar};

}  // namespace

std::span<const GroupPath> BuiltGroupPaths() { return kBuilt; }

bool GroupPathRuns(GroupPath path) { return path == GroupPath::kScalar; }

const GroupPathKernels& ActiveGroupPath() { return kScalar; }

void UseGroupPath(GroupPath /*path*/) {}

}  // namespace tepimola::extract
