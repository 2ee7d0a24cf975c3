#pragma once

// A mapped program cut short under the reader: another process truncates the file while
// --check or --extract reads its mapping, and a read past the new end would be SIGBUS. While a
// mapping is watched, such a fault maps zeros over the rest of it instead and marks it cut, so
// the reading goes on to its end and the packer refuses what it read. One mapping at a time.

#include <cstddef>

namespace tepimola::tools {

// From now on a fault inside [base, base + size) is taken as the file cut short.
void WatchMapping(const void* base, std::size_t size);
// Whether a fault was taken since WatchMapping.
bool MappingCut();
// Before the mapping goes: a fault anywhere is the system's again.
void StopWatchingMapping();

}  // namespace tepimola::tools
