// Large blocks of memory taken from the system directly and given back to it
// whole: the score tree's big chunks, which are never freed one node at a
// time.  PageMemory_posix.cpp maps pages; PageMemory_heap.cpp, for Windows
// and WebAssembly, has none, and the arena takes those chunks from the heap.
#pragma once

#include <cstddef>

namespace brevane {

// A block of `size` bytes (a multiple of `alignment`, itself a power of two)
// aligned as well as the system allows, at best to `alignment` with large
// pages asked for; nullptr when the system has none.
char* map_pages(size_t size, size_t alignment);

// Gives a block of map_pages() back.
void unmap_pages(char* base, size_t size);

}  // namespace brevane
