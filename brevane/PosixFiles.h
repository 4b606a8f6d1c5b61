// Small helpers of the POSIX files of the program (console, input and output
// files).
#pragma once

#include <cstddef>

namespace brevane {

// Writes all `n` bytes to `fd`, retrying short and interrupted writes.
// Returns 0, or the errno of the write that failed.
int write_fully(int fd, const char* p, size_t n);

}  // namespace brevane
