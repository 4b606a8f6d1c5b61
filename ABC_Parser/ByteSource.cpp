#include "ByteSource.h"

#include <cstring>

namespace brevane {

size_t MemorySource::read(char* buf, size_t cap) {
  size_t n = data_.size() - pos_;
  if (n > cap) n = cap;
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace brevane
