// Loaded into a program under test ahead of its own libraries: every write to a regular file
// takes TEPIMOLA_TEST_WRITE_DELAY_MS milliseconds longer, so that a run lasts long enough for a
// test to stop it, send it to the background and bring it back while it still writes.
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
  struct stat status;
  if (delay > 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const struct timespec pause = {delay / 1000, (delay % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  return next(fd, data, size);
}
