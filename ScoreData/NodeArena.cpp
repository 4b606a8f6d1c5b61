#include "NodeArena.h"

#include <new>

#include "PageMemory.h"

namespace brevane {
namespace {

constexpr size_t kFirstChunk = size_t{64} << 10;
constexpr size_t kLargestChunk = size_t{8} << 20;
constexpr size_t kLargePage = size_t{2} << 20;

}  // namespace

NodeArena::~NodeArena() {
  for (const Chunk& c : chunks_) {
    if (c.mapped)
      unmap_pages(c.base, c.size);
    else
      ::operator delete(c.base);
  }
}

void* NodeArena::allocate_in_new_chunk(size_t bytes, size_t align) {
  size_t size = chunks_.empty() ? kFirstChunk : chunks_.back().size * 2;
  if (size > kLargestChunk) size = kLargestChunk;
  while (size < bytes + align) size *= 2;

  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(2 * chunks_.size() + 8);  // push_back below cannot fail
  Chunk c{nullptr, size, false};
  if (size >= kLargePage) {
    size = (size + kLargePage - 1) & ~(kLargePage - 1);
    c.size = size;
    c.base = map_pages(size, kLargePage);
    c.mapped = c.base != nullptr;
  }
  if (c.base == nullptr) c.base = static_cast<char*>(::operator new(size));  // raises std::bad_alloc
  chunks_.push_back(c);
  reserved_ += size;
  next_ = c.base;
  end_ = c.base + size;
  uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
  next_ = reinterpret_cast<char*>(at + bytes);
  return reinterpret_cast<void*>(at);
}

}  // namespace brevane
