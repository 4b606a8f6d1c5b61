#include "ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../ScoreData/Failure.h"

namespace brevane {

size_t MemorySource::read(char* buf, size_t cap) {
  size_t n = data_.size() - pos_;
  if (n > cap) n = cap;
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

FileSource::FileSource(const std::string& path) : path_(path) {
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    close();
    fail("cannot read " + path + ": it is a directory");
  }
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t FileSource::read(char* buf, size_t cap) {
  if (fd_ < 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf, cap);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail("cannot read " + path_ + ": " + std::strerror(errno));
  }
}

}  // namespace brevane
