#include "PageMemory.h"

namespace brevane {

// No blocks of its own: the arena takes its large chunks from the heap.  On
// Windows the heap takes blocks of that size straight from the system and
// gives them back whole when they are freed.  WebAssembly has no virtual
// memory: a block mapped larger and trimmed to an alignment could never go
// back, and the page would lose megabytes with every tune that has one very
// large system.
char* map_pages(size_t, size_t) { return nullptr; }

void unmap_pages(char*, size_t) {}

}  // namespace brevane
