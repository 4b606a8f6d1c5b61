// Memory for the nodes of one score tree: large chunks handed out front to
// back and released all together when the arena goes.
//
// Nothing is zeroed or freed one by one.  Chunks grow geometrically from
// 64 KiB, so a small score stays small and a large one costs a handful of
// allocations.  On POSIX (not in WebAssembly), chunks of 2 MiB and more are
// mapped on their own and, where the system offers it, backed by large
// pages: a large score then costs a few page faults instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevane {

class NodeArena {
 public:
  NodeArena() = default;
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // `bytes` of uninitialised memory aligned to `align` (a power of two of at
  // most 64), valid until the arena goes.  Raises std::bad_alloc.
  void* allocate(size_t bytes, size_t align) {
    uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (next_ == nullptr || at + bytes > reinterpret_cast<uintptr_t>(end_)) return allocate_in_new_chunk(bytes, align);
    next_ = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
  }

  // The bytes handed out so far, and the bytes of all chunks together.
  size_t used() const { return reserved_ - static_cast<size_t>(end_ - next_); }
  size_t reserved() const { return reserved_; }

 private:
  struct Chunk {
    char* base;
    size_t size;
    bool mapped;  // obtained from the system directly (and returned to it)
  };
  void* allocate_in_new_chunk(size_t bytes, size_t align);

  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t reserved_ = 0;
};

}  // namespace brevane
