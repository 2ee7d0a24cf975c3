// How the hosted systems carry a failure to the run's top level: thrown, and caught only there
// (main/run_program.cpp), so the operation in progress is abandoned where it stands.
#include "services/failure/failure.h"

namespace tepimola::services {

void Fail(int errorNumber, CodeSite site) { throw RunFailure{errorNumber, site}; }

}  // namespace tepimola::services
