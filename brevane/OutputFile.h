// The score file on its way to disk: written to a new temporary file in the
// output's folder and put in place of the output name only when complete
// (OutputFile_posix.cpp, OutputFile_win32.cpp).
//
// While the temporary file exists, an interrupt removes it before the process
// ends: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break and closing
// the console window on Windows.  Until commit() the output name itself is
// never touched: a failed or interrupted conversion keeps an existing file of
// that name exactly as it was.
//
// A symbolic link at the output name is followed only where the system would
// let the program follow it on opening the file: the link is the user's own,
// or its folder is not a shared one (sticky and writable by everyone), or the
// link belongs to the folder's owner.  Anyone may plant a link in a shared
// folder, and the score must not replace a file elsewhere for them.  On
// Windows links and junctions at the output name are refused.
#pragma once

#include <cstdint>
#include <string>

#include "../ScoreData/ByteSink.h"

namespace brevane {

class OutputFile : public ByteSink {
 public:
  // Creates the temporary file in the folder of `name` (of the file it links
  // to, when `name` is a link that may be followed).  Raises ConversionError
  // when the folder is missing or cannot be written, or when `name` is a
  // folder, a file that may not be replaced or a link that may not be
  // followed.
  explicit OutputFile(const std::string& name);
  // Removes the temporary file unless commit() has put it in place.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Hands the buffered bytes on to the temporary file.
  void flush() override;
  // Writes out the rest, closes the temporary file and puts it in place of
  // the output.  Raises ConversionError (and removes the temporary file) if
  // any of that fails.
  void commit();

  const std::string& temporary_path() const { return temp_; }

 protected:
  void overflow(size_t need) override;
  void write_through(const char* p, size_t n) override;

 private:
  void write_all(const char* p, size_t n);
  // Six letters and digits for the temporary file's name, well spread
  // whatever bits of `seed` differ.
  static std::string unique_suffix(uint64_t seed);
  void discard();

  std::string name_;    // the output name as given, for messages
  std::string target_;  // the path that is replaced
  std::string temp_;    // the temporary file; empty once gone
  intptr_t file_ = -1;  // its descriptor (POSIX) or handle (Windows); -1 once closed
  bool committed_ = false;
  char buf_[1 << 16];
};

}  // namespace brevane
