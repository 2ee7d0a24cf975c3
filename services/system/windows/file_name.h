#pragma once

// The output file's name on Windows, resolved as text: the Windows counterpart of
// ResolveFileName (file_name.h), for a current directory with a drive or a server and share.

#include <string>
#include <string_view>

namespace tepimola::services {

struct WindowsFileName {
  std::string path;    // to open, as the name and the directory give it
  std::string folded;  // the same with a to z upper-cased: the file system's own comparison
};

// Resolves a checked name (CheckFileName passed) against `directory` ("C:\DIR", "\\S\SHARE\DIR",
// as the system reports it, in UTF-8): both separators, "." and ".." as text, a name starting
// with a separator from the root of the directory's drive or share. A ".." above that root, or
// a result longer than `longest`, raises error 64.
WindowsFileName ResolveWindowsFileName(std::string_view directory, std::string_view name,
                                       std::size_t longest);

}  // namespace tepimola::services
