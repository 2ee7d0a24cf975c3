#pragma once

// Every place in the program that can end the run, with the address its report shows.
// The values are fixed: a user quoting an address from a report names exactly one of these.
// Segments group the sites by module; offsets are distinct within each segment.

#include "services/failure/failure.h"

namespace tepimola::services::sites {

// Decoding.
inline constexpr CodeSite kDecodedByteOutOfRange{0x1A2F, 0x00C4};
inline constexpr CodeSite kDecodedByteCountLimit{0x1A2F, 0x00D3};

// A packed program finding the payload behind itself, before anything is created.
inline constexpr CodeSite kCarriedOpen{0x1A2F, 0x0010};
inline constexpr CodeSite kCarriedStatus{0x1A2F, 0x001C};
inline constexpr CodeSite kCarriedMap{0x1A2F, 0x0027};
inline constexpr CodeSite kCarriedFrame{0x1A2F, 0x0035};
inline constexpr CodeSite kCarriedText{0x1A2F, 0x0042};
// The program's own code or data, changed since it was packed.
inline constexpr CodeSite kCarriedProgram{0x1A2F, 0x004B};
// A frame of another version than the one this program reads.
inline constexpr CodeSite kCarriedVersion{0x1A2F, 0x003B};
// Reading the program's own file in pieces, where it cannot be mapped (DOS), or on the
// checking threads (POSIX).
inline constexpr CodeSite kCarriedRead{0x1A2F, 0x004E};

// Opening the output file.
inline constexpr CodeSite kOpenRecordLength{0x1C07, 0x0012};
inline constexpr CodeSite kOpenFileNumber{0x1C07, 0x0021};
inline constexpr CodeSite kOpenNumberInUse{0x1C07, 0x0033};
inline constexpr CodeSite kOpenName{0x1C07, 0x0048};
inline constexpr CodeSite kOpenCurrentDirectory{0x1C07, 0x005A};
inline constexpr CodeSite kOpenSameFile{0x1C07, 0x006D};
inline constexpr CodeSite kOpenCreate{0x1C07, 0x0081};
inline constexpr CodeSite kOpenExisting{0x1C07, 0x0096};
// Opening the file again right after creating it (DOS).
inline constexpr CodeSite kOpenAgain{0x1C07, 0x008B};
inline constexpr CodeSite kOpenNotRegular{0x1C07, 0x00B9};
inline constexpr CodeSite kOpenMemory{0x1C07, 0x00CC};
inline constexpr CodeSite kOpenFileStatus{0x1C07, 0x00DE};
inline constexpr CodeSite kOpenLinked{0x1C07, 0x00E7};
inline constexpr CodeSite kOpenStandardOutput{0x1C07, 0x00F0};
inline constexpr CodeSite kOpenLocked{0x1C07, 0x00F9};
inline constexpr CodeSite kOpenSticky{0x1C07, 0x00AB};

// Appending and writing.
inline constexpr CodeSite kAppendFileNumber{0x1C07, 0x0105};
inline constexpr CodeSite kTruncate{0x1C07, 0x0117};
inline constexpr CodeSite kWrite{0x1C07, 0x012A};

// Closing.
inline constexpr CodeSite kCloseSeek{0x1C07, 0x0163};
inline constexpr CodeSite kClose{0x1C07, 0x0178};
// The closed file's length not the bytes written to it.
inline constexpr CodeSite kCloseLength{0x1C07, 0x0184};

// Memory that the run could not have after its start.
inline constexpr CodeSite kRunMemory{0x1000, 0x0A3C};

// clang-format off
inline constexpr CodeSite kAll[] = {
    kDecodedByteOutOfRange, kDecodedByteCountLimit,
    kCarriedOpen, kCarriedStatus, kCarriedMap, kCarriedFrame, kCarriedText, kCarriedProgram,
    kCarriedVersion, kCarriedRead,
    kOpenRecordLength, kOpenFileNumber, kOpenNumberInUse, kOpenName, kOpenCurrentDirectory,
    kOpenSameFile, kOpenCreate, kOpenExisting, kOpenAgain, kOpenNotRegular, kOpenMemory, kOpenFileStatus,
    kOpenLinked, kOpenStandardOutput, kOpenLocked, kOpenSticky,
    kAppendFileNumber, kTruncate, kWrite,
    kCloseSeek, kClose, kCloseLength,
    kRunMemory,
};
// clang-format on

constexpr bool AllDistinct() {
  for (const CodeSite& a : kAll) {
    int same = 0;
    for (const CodeSite& b : kAll) {
      same += a == b ? 1 : 0;
    }
    if (same != 1) {
      return false;
    }
  }
  return true;
}
static_assert(AllDistinct(), "two call sites would show the same address");

}  // namespace tepimola::services::sites
