#pragma once

// The output file's name on Windows, resolved as text: the Windows counterpart of
// ResolveFileName (file_name.h), for a current directory with a drive or a server and share.

#include <string>
#include <string_view>

namespace tepimola::services {

// The name to open: a checked name (CheckFileName passed) resolved against `directory`
// ("C:\DIR", "\\S\SHARE\DIR", as the system reports it, in UTF-8): both separators, "." and
// ".." as text, a name starting with a separator from the root of the directory's drive or
// share. A ".." above that root, a last component that names a device of Windows
// (WindowsDevice, windows_names.h), or a result longer than `longest` UTF-16 units (as Windows
// counts), raises error 64.
std::string ResolveWindowsFileName(std::string_view directory, std::string_view name,
                                   std::size_t longest);

}  // namespace tepimola::services
