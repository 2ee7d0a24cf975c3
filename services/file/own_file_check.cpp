// Alone in its file: a program whose entry defines ownFileChecked itself (a packed program's)
// never draws this one from the library.
#include "services/file/own_file_check.h"

namespace tepimola::services {

bool ownFileChecked = true;

}  // namespace tepimola::services
