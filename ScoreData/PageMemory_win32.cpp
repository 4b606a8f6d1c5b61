#include "PageMemory.h"

namespace brevane {

// No blocks of its own on Windows: the arena takes its large chunks from the
// heap, which takes blocks of that size straight from the system and gives
// them back whole when they are freed.
char* map_pages(size_t, size_t) { return nullptr; }

void unmap_pages(char*, size_t) {}

}  // namespace brevane
