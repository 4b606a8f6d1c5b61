#include "PageMemory.h"

#include <windows.h>

namespace brevane {

// Large pages need a privilege that ordinary users lack, so the block has the
// system's own alignment (64 KiB); the pages come zeroed, as on POSIX.
char* map_pages(size_t size, size_t) {
  return static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void unmap_pages(char* base, size_t) { ::VirtualFree(base, 0, MEM_RELEASE); }

}  // namespace brevane
