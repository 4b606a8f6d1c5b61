// BREVANE_INLINE marks the small operations on the hot paths (per character
// read, per note object written): the compiler inlines them always.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BREVANE_INLINE inline __attribute__((always_inline))
#else
#define BREVANE_INLINE inline
#endif
