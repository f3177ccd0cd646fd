/* Starts programs the way the benchmark needs them started: in an environment
   of exactly the given variables, standard output and error on /dev/null, and
   measured from outside.

     launch pairs ROUNDS PROGRAM REFERENCE...
       Runs the program and each reference once a round, in an order that
       turns each round, so that neither gains from going first. Prints, for
       each, the median wall time and minor page faults, and for each
       reference the median over the rounds of the program's wall time divided
       by that reference's in the same round.
     launch instructions [NAME=VALUE...] PROGRAM
       The user-space instructions of one run, from the first of the new
       image to the last, counted by single-stepping it.
     launch faults [NAME=VALUE...] PROGRAM
       The minor page faults of a run, exec included, as the kernel counts
       them for the child: the median of 21 runs, since where the kernel puts
       the start of the stack moves a page boundary from run to run.
     launch peak [NAME=VALUE...] PROGRAM
       The program's peak resident memory in KiB: its VmHWM, read when it is
       about to exit. A count taken after the child ends (GNU time's) would
       also hold the pages it had before exec, which are the parent's.

   Every program runs with an empty environment unless variables are given. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int null_fd;

static void die(const char* what) {
  fprintf(stderr, "launch: %s: %s\n", what, strerror(errno));
  exit(2);
}

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* One run; returns its wall time in microseconds and its minor faults. */
static double run(const char* program, char** env, long* minor_faults) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDERR_FILENO);
  char* argv[] = {(char*)program, NULL};
  pid_t child;
  int status;
  struct rusage usage;
  double start = now_us();
  errno = posix_spawn(&child, program, &actions, NULL, argv, env);
  if (errno != 0) die(program);
  if (wait4(child, &status, 0, &usage) != child) die("wait4");
  double elapsed = now_us() - start;
  posix_spawn_file_actions_destroy(&actions);
  *minor_faults = usage.ru_minflt;
  return elapsed;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, by_value);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static int pairs(int rounds, int count, char** programs) {
  char* empty[] = {NULL};
  double* times = calloc((size_t)(rounds * count), sizeof *times);
  double* faults = calloc((size_t)(rounds * count), sizeof *faults);
  double* ratios = calloc((size_t)rounds, sizeof *ratios);
  if (times == NULL || faults == NULL || ratios == NULL) die("calloc");
  for (int warm = 0; warm < 20; ++warm)
    for (int p = 0; p < count; ++p) {
      long ignored;
      run(programs[p], empty, &ignored);
    }
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k < count; ++k) {
      int p = (r + k) % count;
      long minor;
      times[p * rounds + r] = run(programs[p], empty, &minor);
      faults[p * rounds + r] = (double)minor;
    }
  for (int p = 1; p < count; ++p) {
    for (int r = 0; r < rounds; ++r)
      ratios[r] = times[r] / times[p * rounds + r];
    printf("ratio %d %.3f\n", p, median(ratios, rounds));
  }
  for (int p = 0; p < count; ++p)
    printf("time %d %.0f\nfaults %d %.0f\n", p, median(times + p * rounds, rounds), p,
           median(faults + p * rounds, rounds));
  return 0;
}

/* Starts the program stopped at its first instruction, under ptrace. */
static pid_t start_traced(const char* program, char** env) {
  char* argv[] = {(char*)program, NULL};
  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execve(program, argv, env);
    _exit(127);
  }
  int status;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) die("the start of the child");
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  return child;
}

static int is_exit_event(int status) {
  return status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
}

/* The program's peak resident set, from its own status just before it exits. */
static long peak_kib(pid_t child) {
  char path[64], line[256];
  long peak = -1;
  snprintf(path, sizeof path, "/proc/%d/status", (int)child);
  FILE* file = fopen(path, "r");
  if (file == NULL) die(path);
  while (fgets(line, sizeof line, file) != NULL)
    if (strncmp(line, "VmHWM:", 6) == 0) peak = strtol(line + 6, NULL, 10);
  fclose(file);
  return peak;
}

/* Runs the program to its end under ptrace, passing its own signals on to it,
   and answers its peak resident set or, stepping, how many instructions it ran.
   Each single step that completes stops with a trap; the last instruction, the
   one that ends the process, reports the exit event instead. */
static long traced(const char* program, char** env, int stepping) {
  pid_t child = start_traced(program, env);
  long answer = -1, steps = 0;
  int status, signal = 0;
  for (;;) {
    ptrace(stepping ? PTRACE_SINGLESTEP : PTRACE_CONT, child, NULL, (void*)(long)signal);
    if (waitpid(child, &status, 0) != child) die("waitpid");
    if (!WIFSTOPPED(status)) return answer;
    signal = 0;
    if (is_exit_event(status)) {
      answer = stepping ? steps + 1 : peak_kib(child);
      stepping = 0;
    } else if (stepping && WSTOPSIG(status) == SIGTRAP) {
      ++steps;
    } else {
      signal = WSTOPSIG(status);
    }
  }
}

static long median_faults(const char* program, char** env) {
  double faults[21];
  for (int i = 0; i < 21; ++i) {
    long minor;
    run(program, env, &minor);
    faults[i] = (double)minor;
  }
  return (long)median(faults, 21);
}

int main(int argc, char** argv) {
  null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) die("/dev/null");
  if (argc >= 5 && strcmp(argv[1], "pairs") == 0) return pairs(atoi(argv[2]), argc - 3, argv + 3);
  if (argc >= 3) {
    /* NAME=VALUE... PROGRAM: the variables are the environment, kept in argv. */
    char** env = argv + 2;
    const char* program = argv[argc - 1];
    argv[argc - 1] = NULL;
    if (strcmp(argv[1], "instructions") == 0) {
      printf("%ld\n", traced(program, env, 1));
      return 0;
    }
    if (strcmp(argv[1], "faults") == 0) {
      printf("%ld\n", median_faults(program, env));
      return 0;
    }
    if (strcmp(argv[1], "peak") == 0) {
      printf("%ld\n", traced(program, env, 0));
      return 0;
    }
  }
  fprintf(stderr, "usage: launch pairs ROUNDS PROGRAM REFERENCE...\n"
                  "       launch instructions|faults|peak [NAME=VALUE...] PROGRAM\n");
  return 2;
}
