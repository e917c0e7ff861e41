/* The least a safe rewrite of a file costs, done one step after another:
 * copy FILE to TEMP in 256 KiB blocks, fsync TEMP, rename it over FILE
 * and fsync the directory. bench/measure.sh times the program against it.
 *
 *   durable_copy FILE TEMP
 */
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what, const char* name) {
  fprintf(stderr, "durable_copy: %s: %s: %s\n", name, what, strerror(errno));
  return 1;
}

static int write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: durable_copy FILE TEMP\n");
    return 2;
  }
  const char* from = argv[1];
  const char* to = argv[2];
  enum { kBlock = 1 << 18 };
  static char buf[kBlock];
  int in = open(from, O_RDONLY);
  if (in < 0) return fail("open", from);
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) return fail("open", to);
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read", from);
    if (n == 0) break;
    if (write_all(out, buf, (size_t)n) != 0) return fail("write", to);
  }
  if (fsync(out) != 0) return fail("fsync", to);
  if (close(out) != 0) return fail("close", to);
  if (rename(to, from) != 0) return fail("rename", to);
  close(in);
  char* copy = strdup(from);
  const char* dir_name = dirname(copy);
  int dir = open(dir_name, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return fail("open", dir_name);
  if (fsync(dir) != 0) return fail("fsync", dir_name);
  close(dir);
  free(copy);
  return 0;
}
