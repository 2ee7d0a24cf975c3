/* The least a static program that writes its file does: start, create the file, end. The
   packed program's start is measured against it. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  const int fd = open("EMPTY.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return fd < 0 || close(fd) != 0;
}
