#include "ByteSink.h"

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

}  // namespace brevane
