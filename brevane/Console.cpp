// The buffering of the console's output, the same on every system; the
// bytes leave through each platform's write_out().
#include "Console.h"

namespace brevane {

ConsoleOutput::~ConsoleOutput() {
  try {
    flush();
  } catch (...) {
  }
}

void ConsoleOutput::flush() {
  size_t n = static_cast<size_t>(pos_ - begin_);
  pos_ = begin_;
  write_out(begin_, n, true);
}

void ConsoleOutput::overflow(size_t) {
  size_t n = static_cast<size_t>(pos_ - begin_);
  pos_ = begin_;
  write_out(begin_, n, false);
}

void ConsoleOutput::write_through(const char* p, size_t n) { write_out(p, n, false); }

}  // namespace brevane
