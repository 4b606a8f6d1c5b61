#include "ByteSink.h"

#include <cerrno>
#include <unistd.h>

#include "Failure.h"

namespace brevane {

MemorySink::MemorySink() {
  begin_ = pos_ = buf_;
  end_ = buf_ + sizeof buf_;
}

MemorySink::MemorySink(size_t expected) : MemorySink() { done_.reserve(expected); }

void MemorySink::settle() const {
  // pos_ is reset through a const_cast: the bytes stay the same, only where
  // they are kept changes.
  auto* self = const_cast<MemorySink*>(this);
  if (pos_ == begin_) return;
  done_.append(begin_, static_cast<size_t>(pos_ - begin_));
  self->pos_ = self->begin_;
}

std::string MemorySink::take() {
  settle();
  std::string out = std::move(done_);
  done_ = std::string();
  return out;
}

void MemorySink::overflow(size_t) { settle(); }

void MemorySink::write_through(const char* p, size_t n) {
  settle();
  done_.append(p, n);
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

int write_fully(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

void FdSink::write_all(const char* p, size_t n) {
  // Every failed write raises, also after an earlier one: a console that
  // cannot take the error report ends the run abnormally.
  if (int error = write_fully(fd_, p, n)) fail(std::string("cannot write: ") + std::strerror(error));
}

void FdSink::flush() {
  size_t n = static_cast<size_t>(pos_ - begin_);
  pos_ = begin_;
  write_all(begin_, n);
}

void FdSink::overflow(size_t) { flush(); }

void FdSink::write_through(const char* p, size_t n) { write_all(p, n); }

}  // namespace brevane
