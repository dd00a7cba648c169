/* The floor of a run: what any program must do for the same run and no more.
   It starts, reads every input file it is given once, line by line, and
   writes the given output bytes through stdio, a line at a time, as a text
   writer would. The benchmark times the program against it.
     floor INPUT... -- SOURCE:TARGET...
   Each SOURCE (bytes the program wrote) is appended to its TARGET.
   Build: cc -O2 -o floor floor.c */
#include <stdio.h>
#include <string.h>

/* Reads a file line by line and keeps a value that depends on every line,
   so the reads cannot be optimised away. */
static unsigned long ReadLines(const char *path) {
  char line[4096];
  unsigned long first = 0;
  FILE *in = fopen(path, "r");
  if (in == NULL) return 0;
  while (fgets(line, sizeof line, in) != NULL) first += (unsigned char)line[0];
  fclose(in);
  return first;
}

/* Appends SOURCE to TARGET line by line; 0 on success. */
static int CopyLines(const char *source, const char *target) {
  char line[4096];
  FILE *in = fopen(source, "r");
  FILE *out = fopen(target, "a");
  int ok = in != NULL && out != NULL;
  while (ok && fgets(line, sizeof line, in) != NULL) ok = fputs(line, out) >= 0;
  if (in != NULL) fclose(in);
  if (out != NULL && fclose(out) != 0) ok = 0;
  return ok ? 0 : 1;
}

int main(int argc, char **argv) {
  unsigned long seen = 0;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) seen += ReadLines(argv[i]);
  for (++i; i < argc; ++i) {
    char *colon = strchr(argv[i], ':');
    if (colon == NULL) continue;
    *colon = '\0';
    if (CopyLines(argv[i], colon + 1) != 0) return 1;
  }
  return (int)(seen & 0u);
}
