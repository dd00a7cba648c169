/* Times two commands in turn (A B A B ...) in the current directory, so that
   both see the same load on a shared machine, and prints each one's median
   wall time and their ratio A / B. Before every run the listed output files
   are removed (both commands append to them); the removal is not timed. The
   clock runs from the spawn to the end of the wait: process start-up counts.
     abtime LABEL REPS OUT1,OUT2,... -- A ARGS... -- B ARGS...
   Standard input and output of both commands are /dev/null. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void remove_outputs(const char *list) {
  char name[4096];
  const char *p = list;
  while (*p) {
    size_t n = strcspn(p, ",");
    if (n > 0 && n < sizeof name) {
      memcpy(name, p, n);
      name[n] = 0;
      unlink(name);
    }
    p += n;
    if (*p == ',') ++p;
  }
}

/* Runs argv to its end; returns the wall time in ms, or -1 on failure. */
static double run_once(char **argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  double t0 = now_ms();
  if (posix_spawn(&pid, argv[0], &fa, NULL, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  double t1 = now_ms();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return t1 - t0;
}

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *t, int n) {
  qsort(t, (size_t)n, sizeof *t, by_value);
  return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

int main(int argc, char **argv) {
  if (argc < 7 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: abtime LABEL REPS OUT1,OUT2,... -- A ARGS... -- B ARGS...\n");
    return 2;
  }
  const char *label = argv[1];
  int reps = atoi(argv[2]);
  const char *outputs = argv[3];
  char **a = argv + 5;
  char **b = NULL;
  for (int i = 5; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
      break;
    }
  if (reps < 1 || b == NULL || b[0] == NULL) {
    fprintf(stderr, "abtime: need REPS >= 1 and two commands\n");
    return 2;
  }
  double *ta = malloc(sizeof(double) * (size_t)reps), *tb = malloc(sizeof(double) * (size_t)reps);
  if (!ta || !tb) return 2;
  /* One untimed run of each warms the page cache and the loader. */
  remove_outputs(outputs);
  run_once(a);
  remove_outputs(outputs);
  run_once(b);
  for (int r = 0; r < reps; ++r) {
    remove_outputs(outputs);
    ta[r] = run_once(a);
    remove_outputs(outputs);
    tb[r] = run_once(b);
    if (ta[r] < 0 || tb[r] < 0) {
      fprintf(stderr, "abtime: %s failed\n", ta[r] < 0 ? a[0] : b[0]);
      return 1;
    }
  }
  double ma = median(ta, reps), mb = median(tb, reps);
  printf("%-18s program %8.2f ms   floor %8.2f ms   ratio %5.2f   (medians of %d runs each, A B A B)\n",
         label, ma, mb, ma / mb, reps);
  free(ta);
  free(tb);
  return 0;
}
