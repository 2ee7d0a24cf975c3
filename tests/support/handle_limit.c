// Loaded into a program under test ahead of its own libraries: once the loader has opened all
// of them, the limit on open files drops to TEPIMOLA_TEST_HANDLE_LIMIT, so the program's own
// opens meet it.
#include <stdlib.h>
#include <sys/resource.h>

__attribute__((constructor)) static void LimitHandles(void) {
  const char* value = getenv("TEPIMOLA_TEST_HANDLE_LIMIT");
  if (value != NULL) {
    const rlim_t handles = strtoul(value, NULL, 10);
    const struct rlimit limit = {handles, handles};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      abort();
    }
  }
}
