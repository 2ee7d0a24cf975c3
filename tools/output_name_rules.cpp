#include "tools/output_name_rules.h"

#include "services/failure/error_numbers.h"
#include "services/failure/failure.h"
#include "services/file/file_name.h"

namespace tepimola::tools {

std::optional<std::string> OutputNameRefusal(std::string_view name) {
  try {
    services::CheckFileName(name);
    (void)services::ResolveFileName("/", name);
  } catch (const services::RunFailure& failure) {
    const char* const why = failure.errorNumber == services::kBadFileNameOrNumber
                                ? "it is empty"
                                : "it holds a character below 32, one of *?\"+,:;<=>[]|, a "
                                  "component starting with a dot, or a \"..\" above the root";
    return "the program would refuse the output name \"" + std::string(name) + "\" (error " +
           std::to_string(failure.errorNumber) + "): " + why;
  }
  return std::nullopt;
}

}  // namespace tepimola::tools
