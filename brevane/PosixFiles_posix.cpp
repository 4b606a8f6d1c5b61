#include "PosixFiles.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../ScoreData/Failure.h"

namespace brevane {

void write_fully(int fd, const char* p, size_t n, std::string_view failing) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(std::string(failing) + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace brevane
