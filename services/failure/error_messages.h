#pragma once

#include <string_view>

namespace tepimola::services {

// The report text for an error number, in code page 437.
std::string_view ErrorMessage(int errorNumber);

}  // namespace tepimola::services
