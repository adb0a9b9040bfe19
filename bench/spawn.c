/* Starts a command as its own child and reports on file descriptor 3:
 *   "started PID START_NS\n"  START_NS: CLOCK_MONOTONIC just before fork()
 *   "ended STATUS MAXRSS_KB\n" from wait4() once the command has ended
 * and then exits with the command's status.
 *
 * The benchmark needs this small step between itself and the measured
 * command: the kernel keeps the peak resident memory of a process across
 * execve(), so a command forked straight from the (much larger) benchmark
 * would report the benchmark's own peak as its ru_maxrss. Forked from this
 * program, the command starts from a memory smaller than any measured one. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define REPORT_FD 3

int main(int argc, char** argv) {
  if (argc < 2 || fcntl(REPORT_FD, F_SETFD, FD_CLOEXEC) != 0) {
    fprintf(stderr, "usage: spawn COMMAND [ARG...] (with a report pipe on fd 3)\n");
    return 127;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  dprintf(REPORT_FD, "started %d %lld\n", (int)pid, (long long)start.tv_sec * 1000000000LL + start.tv_nsec);
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  dprintf(REPORT_FD, "ended %d %ld\n", status, usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
