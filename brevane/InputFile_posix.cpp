#include "InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../ScoreData/Failure.h"

namespace brevane {

bool input_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string typed_input_name(std::string typed) { return typed; }

InputFile::InputFile(const std::string& path) : path_(path), handle_(-1) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot open " + path + ": " + std::strerror(errno));
  handle_ = fd;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close();
    fail("cannot read " + path + ": it is a directory");
  }
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

size_t InputFile::read(char* buf, size_t cap) {
  if (handle_ < 0) return 0;
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buf, cap);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail("cannot read " + path_ + ": " + std::strerror(errno));
  }
}

}  // namespace brevane
