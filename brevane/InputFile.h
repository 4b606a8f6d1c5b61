// The ABC file the program converts, read in large blocks
// (InputFile_posix.cpp, InputFile_win32.cpp).  Names are UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "../ABC_Parser/ByteSource.h"

namespace brevane {

// True when `path` names an existing file that is not a folder.
bool input_exists(const std::string& path);

// A file opened by the constructor and closed by close() or the destructor.
// Failures to open or read raise the conversion failure.
class InputFile : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  size_t read(char* buf, size_t cap) override;
  void close();

 private:
  std::string path_;
  intptr_t handle_;  // a file descriptor (POSIX) or handle (Windows); -1 when closed
};

}  // namespace brevane
