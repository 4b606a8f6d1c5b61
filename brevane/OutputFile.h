// The score file on its way to disk: written to a new temporary file beside
// the output name and moved over that name only when complete.
//
// While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it before
// the process ends, so that an interrupted run leaves nothing behind.  Until
// commit() the output name itself is never touched: a failed or interrupted
// conversion keeps an existing file of that name exactly as it was.
#pragma once

#include <string>

#include "../ScoreData/ByteSink.h"

namespace brevane {

class OutputFile : public ByteSink {
 public:
  // Creates the temporary file in the folder of `name` (of the file it links
  // to, when `name` is a symbolic link).  Raises ConversionError when the
  // folder is missing or cannot be written, or when `name` is a folder or a
  // file that may not be written.
  explicit OutputFile(const std::string& name);
  // Removes the temporary file unless commit() has put it in place.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Hands the buffered bytes on to the temporary file.
  void flush() override;
  // Writes out the rest, closes the temporary file and renames it to the
  // output name.  Raises ConversionError (and removes the temporary file)
  // if any of that fails.
  void commit();

  const std::string& temporary_path() const { return temp_; }

 protected:
  void overflow(size_t need) override;
  void write_through(const char* p, size_t n) override;

 private:
  void write_all(const char* p, size_t n);
  [[noreturn]] void fail_with(const char* verb, int error);
  void discard();

  std::string name_;    // the output name as given, for messages
  std::string target_;  // the path that is replaced
  std::string temp_;    // the temporary file; empty once gone
  int fd_ = -1;
  bool committed_ = false;
  char buf_[1 << 16];
};

}  // namespace brevane
