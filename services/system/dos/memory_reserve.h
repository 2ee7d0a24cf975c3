#pragma once

// The program's only heap: a fixed reserve in its own segment, taken by operator new from the
// bottom up. Freed blocks are reused first fit; neighbours are merged when freed.

#include <cstddef>

namespace tepimola::services::dos {

// What the run's data needs: the output file's buffer and record, the console and their
// strings, with room to spare for a second file or a longer name (the runs under DOSBox need
// less than 13 KiB; 12 is too little).
inline constexpr std::size_t kReserveBytes = std::size_t{27} * 512;
// Kept back for the failure report when the rest is gone, as on the hosted systems.
inline constexpr std::size_t kReportReserveBytes = 1024;

// nullptr when the reserve has no block of that size left.
void* TakeMemory(std::size_t size);
void GiveBack(void* block);
// From now on the part kept back for the failure report is handed out too.
void ReleaseReportReserve();

}  // namespace tepimola::services::dos
