#include "NodeArena.h"

#include <new>
#include <sys/mman.h>

namespace brevane {
namespace {

constexpr size_t kFirstChunk = size_t{64} << 10;
constexpr size_t kLargestChunk = size_t{8} << 20;
constexpr size_t kLargePage = size_t{2} << 20;

// A region of `size` bytes (a multiple of kLargePage) aligned to kLargePage,
// offered to the system for large pages; nullptr when it cannot be mapped.
char* map_aligned(size_t size) {
  const size_t span = size + kLargePage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* raw = static_cast<char*>(p);
  char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~(kLargePage - 1));
  if (base > raw) ::munmap(raw, static_cast<size_t>(base - raw));
  char* tail = base + size;
  if (raw + span > tail) ::munmap(tail, static_cast<size_t>(raw + span - tail));
#if defined(MADV_HUGEPAGE) && !defined(BREVANE_NO_LARGE_PAGES)
  ::madvise(base, size, MADV_HUGEPAGE);  // a request only: refused, the chunk works as it is
#endif
  return base;
}

}  // namespace

NodeArena::~NodeArena() {
  for (const Chunk& c : chunks_) {
    if (c.mapped)
      ::munmap(c.base, c.size);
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
    c.base = map_aligned(size);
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
