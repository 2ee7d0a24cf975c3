#pragma once

// Whether this program may create its output file. A packed program's entry holds it false
// until the check of its own file has passed (main/stub_main.cpp defines it so); every other
// program takes the library's own, true (own_file_check.cpp, which the link then leaves out).
// It is read where the file is opened, so a run that went astray around its check creates
// nothing, whatever the changed code skipped.

namespace tepimola::services {

extern bool ownFileChecked;

}  // namespace tepimola::services
