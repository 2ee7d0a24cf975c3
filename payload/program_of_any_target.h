#pragma once

// A packed program of any target read from outside, never run: which system its headers name,
// and the check that system's program makes of itself before it creates anything (an ELF or DOS
// program: every byte; a Windows program: every byte but what a signer rewrites and appends,
// signed_image.h). Knows nothing of the operating system; the chunks are checked on threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "payload/frame.h"

namespace tepimola::payload {

struct ProgramCheck {
  // The target's name as the packer's --target spells it ("linux-x86-64", "linux-arm64",
  // "linux-arm32", "linux-x86", "windows", "dos"), "linux, ELF machine N" for another
  // processor; empty: the file is no program of any of them.
  std::string target;
  bool isSigned = false;  // a Windows program with a certificate table
  // The file up to where its frame ends: before a Windows program's certificate table.
  std::string_view framed;
  FrameCheck check = FrameCheck::kDamagedFrame;
  // kDamagedFrame and the file (before a certificate table) does not end with a frame's
  // magic: a program built from source, or one cut short.
  bool noFrame = false;
  // With noFrame: the bytes behind a whole frame found a little before the end, or 0.
  std::uint64_t appendedBytes = 0;
  // kGood, kDamagedProgram, kDamagedText: the frame, its views into the file.
  FoundFrame frame;
  // kDamagedProgram, kDamagedText: the first chunk that does not match its digest, and where
  // it starts in the file.
  std::size_t damagedChunk = 0;
  std::uint64_t damagedAt = 0;
};

// Checks `file`, a whole program file, as its own target's program checks itself, its chunks
// on up to `threads` threads.
ProgramCheck CheckProgramOfAnyTarget(std::string_view file, unsigned threads);

}  // namespace tepimola::payload
