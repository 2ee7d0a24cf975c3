#pragma once

// Names and paths as the packer's messages show them: one line whatever they hold, so a name
// can neither break a message in two nor send a terminal a sequence of its own.

#include <string>
#include <string_view>

namespace tepimola::tools {

// `name` with every control character (C0, DEL, and C1 as UTF-8) written as an escape (\n, \t,
// \r, \x1b, \u009b), every byte that is not part of valid UTF-8 as \xHH and a backslash as \\;
// everything else as it is.
std::string Shown(std::string_view name);

}  // namespace tepimola::tools
