// The paths of an x86-64 build: all four are built into the baseline program, and the
// processor it runs on decides once which one the decoder takes.

#include <array>

#include "extract/group_kernels.h"
#include "extract/group_paths.h"
#include "payload/x86_features.h"

namespace tepimola::extract {

namespace {

constexpr std::array<GroupPathKernels, 4> kPaths = {{
    {GroupPath::kScalar, scalar::DecodePlainGroups, scalar::StageSymbols, scalar::FindLineFeeds},
    {GroupPath::kSsse3, ssse3::DecodePlainGroups, ssse3::StageSymbols, ssse3::FindLineFeeds},
    {GroupPath::kAvx2, avx2::DecodePlainGroups, avx2::StageSymbols, avx2::FindLineFeeds},
    {GroupPath::kAvx512Vbmi, avx512vbmi::DecodePlainGroups, avx512vbmi::StageSymbols,
     avx512vbmi::FindLineFeeds},
}};
constexpr std::array<GroupPath, 4> kBuilt = {GroupPath::kScalar, GroupPath::kSsse3,
                                             GroupPath::kAvx2, GroupPath::kAvx512Vbmi};

const GroupPathKernels& Kernels(GroupPath path) { return kPaths[static_cast<std::size_t>(path)]; }

// The fastest path the processor runs.
const GroupPathKernels& Fastest() {
  return GroupPathRuns(GroupPath::kAvx512Vbmi) ? Kernels(GroupPath::kAvx512Vbmi)
         : GroupPathRuns(GroupPath::kAvx2)     ? Kernels(GroupPath::kAvx2)
         : GroupPathRuns(GroupPath::kSsse3)    ? Kernels(GroupPath::kSsse3)
                                               : Kernels(GroupPath::kScalar);
}

const GroupPathKernels* forced = nullptr;

}  // namespace

std::span<const GroupPath> BuiltGroupPaths() { return kBuilt; }

bool GroupPathRuns(GroupPath path) {
  const payload::X86Features& features = payload::ProcessorFeatures();
  switch (path) {
    case GroupPath::kScalar:
      return true;
    case GroupPath::kSsse3:
      return features.ssse3;
    case GroupPath::kAvx2:
      return features.avx2;
    case GroupPath::kAvx512Vbmi:
      // Implies AVX2, to which the AVX-512 path leaves its ends.
      return features.avx512vbmi;
  }
  return false;
}

const GroupPathKernels& ActiveGroupPath() {
  static const GroupPathKernels& fastest = Fastest();
  return forced != nullptr ? *forced : fastest;
}

void UseGroupPath(GroupPath path) { forced = &Kernels(path); }

}  // namespace tepimola::extract
