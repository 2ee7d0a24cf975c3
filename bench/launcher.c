// launcher PROGRAM [ARGUMENT...]: runs the program as a child of its own and reports on
// descriptor 3 "SECONDS PEAK_KIB STATUS" (STATUS -1 when it did not exit).
//
// The benchmarks start every program through it, so a program's peak memory is its own: a
// child that posix_spawn or vfork makes shares the benchmark's memory until it execs, and the
// kernel counts that memory into the child's peak; a child forked from this small program
// starts from this program's.

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  struct timespec start;
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    close(3);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  FILE* report = fdopen(3, "w");
  if (report == NULL) {
    return 1;
  }
  fprintf(report, "%.9f %ld %d\n", seconds, usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return fclose(report) == 0 ? 0 : 1;
}
