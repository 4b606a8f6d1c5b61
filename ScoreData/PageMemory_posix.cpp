#include "PageMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace brevane {

char* map_pages(size_t size, size_t alignment) {
  const size_t span = size + alignment;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* raw = static_cast<char*>(p);
  char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(alignment - 1));
  if (base > raw) ::munmap(raw, static_cast<size_t>(base - raw));
  char* tail = base + size;
  if (raw + span > tail) ::munmap(tail, static_cast<size_t>(raw + span - tail));
#if defined(MADV_HUGEPAGE) && !defined(BREVANE_NO_LARGE_PAGES)
  ::madvise(base, size, MADV_HUGEPAGE);  // a request only: refused, the block works as it is
#endif
  return base;
}

void unmap_pages(char* base, size_t size) { ::munmap(base, size); }

}  // namespace brevane
