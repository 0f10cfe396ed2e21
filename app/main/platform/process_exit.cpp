#include "main/platform/process_exit.h"

#include <unistd.h>
#include <cstdio>

namespace qv {

void endProcessNow(int code) {
  // _exit skips stdio's own flush, so buffered output would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace qv
