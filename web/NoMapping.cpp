// The page's build maps no memory.
//
// WebAssembly has no virtual memory: the C library's mmap() takes the memory
// from the heap and can release only a whole region exactly as it was handed
// out.  A region mapped larger and trimmed to an alignment (as the score
// tree's arena maps its large chunks, for a system with tens of thousands of
// objects) is then never released, and the page would lose megabytes with
// every such tune it converts.  Here a
// request for a mapping finds no memory to map, and its callers take ordinary
// heap memory instead (the arena does), which goes back when they free it.
#include <cerrno>
#include <sys/mman.h>

extern "C" void* mmap(void*, size_t, int, int, int, off_t) {
  errno = ENOMEM;
  return MAP_FAILED;
}
