// Loaded into a program under test ahead of its own libraries: every write to a regular file
// takes TEPIMOLA_TEST_WRITE_DELAY_MS milliseconds longer, so that a run lasts long enough for a
// test to stop it, send it to the background and bring it back while it still writes. With
// TEPIMOLA_TEST_WRITE_GATE, each such write first waits until the file of that name exists, so
// that a test does what it must (a resize) before the run writes on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*WriteFunction)(int, const void*, size_t);

ssize_t write(int fd, const void* data, size_t size) {
  static WriteFunction next = NULL;
  static long delay = -1;
  if (next == NULL) {
    // dlsym hands out a function as an object pointer; POSIX makes the copy well defined.
    void* found = dlsym(RTLD_NEXT, "write");
    memcpy(&next, &found, sizeof next);
  }
  if (delay < 0) {
    const char* value = getenv("TEPIMOLA_TEST_WRITE_DELAY_MS");
    delay = value != NULL ? strtol(value, NULL, 10) : 0;
  }
  const char* gate = getenv("TEPIMOLA_TEST_WRITE_GATE");
  struct stat status;
  if ((delay > 0 || gate != NULL) && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
    nanosleep(&pause, NULL);
    const struct timespec look = {0, 10000000L};
    while (gate != NULL && access(gate, F_OK) != 0) {
      nanosleep(&look, NULL);
    }
  }
  return next(fd, data, size);
}
