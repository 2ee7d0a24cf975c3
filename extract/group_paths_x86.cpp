// The paths of an x86-64 build: all four are built into the baseline program, and the
// processor it runs on decides once which one the decoder takes.

#include <cpuid.h>
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "extract/group_kernels.h"
#include "extract/group_paths.h"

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

[[gnu::target("xsave")]] std::uint64_t ExtendedControlRegister0() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

// Whether the processor has the instructions and the system keeps their registers (for AVX2,
// XCR0 says the YMM state is saved; for AVX-512 the opmask and ZMM states too). Asked straight
// and as little as can be: in a virtual machine each question traps to the hypervisor, and a
// short run is over in a millisecond.
bool Usable(GroupPath path) {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  const auto highestLeaf = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  if (highestLeaf < 1) {
    return false;
  }
  __cpuid(1, a, b, c, d);
  if (path == GroupPath::kSsse3) {
    return (c & bit_SSSE3) != 0;
  }
  constexpr std::uint64_t kSseAndAvxState = 0x06;
  // The opmask registers, the upper halves of ZMM0 to 15 and ZMM16 to 31.
  constexpr std::uint64_t kAvx512State = 0xE0;
  if (highestLeaf < 7 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
    return false;
  }
  const std::uint64_t saved = ExtendedControlRegister0();
  if ((saved & kSseAndAvxState) != kSseAndAvxState) {
    return false;
  }
  __cpuid_count(7, 0, a, b, c, d);
  if (path == GroupPath::kAvx2) {
    return (b & bit_AVX2) != 0;
  }
  // The AVX-512 path leaves its ends to the AVX2 one.
  return (saved & kAvx512State) == kAvx512State && (b & bit_AVX2) != 0 && (b & bit_AVX512F) != 0 &&
         (b & bit_AVX512BW) != 0 && (c & bit_AVX512VBMI) != 0;
}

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

bool GroupPathRuns(GroupPath path) { return path == GroupPath::kScalar || Usable(path); }

const GroupPathKernels& ActiveGroupPath() {
  static const GroupPathKernels& fastest = Fastest();
  return forced != nullptr ? *forced : fastest;
}

void UseGroupPath(GroupPath path) { forced = &Kernels(path); }

}  // namespace tepimola::extract
