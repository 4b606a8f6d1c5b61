// Small helpers of the POSIX files of the program (console, input and output
// files).
#pragma once

#include <cstddef>
#include <string_view>

namespace brevane {

// Writes all `n` bytes to `fd`, retrying short and interrupted writes.  A
// write that fails raises the conversion failure: `failing` (such as
// "cannot write: ") followed by the system's reason.
void write_fully(int fd, const char* p, size_t n, std::string_view failing);

}  // namespace brevane
