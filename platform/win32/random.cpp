/*
 * Implements rand_s by filling one unsigned int from the kernel's getrandom call.
 */
#include "platform/win32/random.h"

#include <sys/random.h>

#include <cerrno>

int rand_s(unsigned int* value) {
  if (!value) return EINVAL;
  unsigned int v = 0;
  char* p = reinterpret_cast<char*>(&v);
  size_t got = 0;
  // getrandom may return fewer bytes or be interrupted, so it loops until every byte arrives.
  while (got < sizeof(v)) {
    const ssize_t n = getrandom(p + got, sizeof(v) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<size_t>(n);
  }
  *value = v;
  return 0;
}
