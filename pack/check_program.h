#pragma once

// tepimola-pack --check PROGRAM...: each packed program, of any target, read and checked as its
// own program checks itself before it creates anything, never run; one line for each.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pack/packer_calls.h"
#include "pack/program_file.h"
#include "payload/program_of_any_target.h"

namespace tepimola::tools {

// Why a program that changed under the reader is not judged (ProgramFile::Unchanged).
extern const char* const kChangedWhileRead;

// "1 byte", "2 bytes": a count of bytes in a line.
std::string ByteCount(std::uint64_t count);

// `file` checked as its target's program checks itself.
payload::ProgramCheck CheckProgramFile(const ProgramFile& file);

// What keeps `check` from being an intact packed program (damage, no frame, a carried name the
// rules of its target refuse), in words for the line after its name; nothing when it is intact.
std::optional<std::string> WhatIsWrong(const payload::ProgramCheck& check);

// An intact program's target, carried name, decoded length and checksum constant.
std::string WhatItCarries(const payload::ProgramCheck& check);

// Checks every program in turn and writes one line for each to `report`, the file's name first
// (escaped as Shown shows it): what it carries and "intact", or what is wrong with it. Returns 0
// when every program is intact, 1 otherwise; a `report` that refuses its lines throws
// PackFailure (report_stream.h).
int CheckPrograms(const std::vector<std::string>& programs, PackerCalls& calls, std::FILE* report);

}  // namespace tepimola::tools
