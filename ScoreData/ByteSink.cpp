#include "ByteSink.h"

#include <cerrno>
#include <unistd.h>

#include "Failure.h"

namespace brevane {

std::string MemorySink::take() {
  buf_.resize(size());
  std::string out = std::move(buf_);
  buf_ = std::string();
  begin_ = pos_ = end_ = nullptr;
  return out;
}

void MemorySink::overflow(size_t need) {
  size_t used = size();
  size_t cap = buf_.size() < 256 ? 256 : buf_.size() * 2;
  while (cap - used < need) cap *= 2;
  buf_.resize(cap);
  begin_ = buf_.data();
  pos_ = begin_ + used;
  end_ = begin_ + cap;
}

void MemorySink::write_through(const char* p, size_t n) {
  overflow(n);
  std::memcpy(pos_, p, n);
  pos_ += n;
}

FdSink::FdSink(int fd) : fd_(fd) {
  begin_ = pos_ = buf_;
  end_ = buf_ + sizeof buf_;
}

FdSink::~FdSink() {
  try {
    flush();
  } catch (...) {
  }
}

void FdSink::write_all(const char* p, size_t n) {
  while (n > 0 && !failed_) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      fail(std::string("cannot write: ") + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void FdSink::flush() {
  size_t n = static_cast<size_t>(pos_ - begin_);
  pos_ = begin_;
  write_all(begin_, n);
}

void FdSink::overflow(size_t) { flush(); }

void FdSink::write_through(const char* p, size_t n) { write_all(p, n); }

}  // namespace brevane
