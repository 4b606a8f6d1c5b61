// Buffered byte output, shared by the reader (console lines, debug echo) and
// the writer (the score file).  put() is an inline store into a buffer; only a
// full buffer costs a call (overflow), so there is no system call or virtual
// call per byte.  reserve() and commit() go further: a whole record is filled
// through a local pointer, with one test for room before it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace brevane {

class ByteSink {
 public:
  // The most one reserve() asks for.
  static constexpr size_t kMaxReserve = 1024;

  virtual ~ByteSink() = default;
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void put(char c) {
    if (pos_ == end_) overflow(1);
    *pos_++ = c;
  }
  void write(const char* p, size_t n) {
    if (n == 0) return;
    if (static_cast<size_t>(end_ - pos_) < n) {
      overflow(n);
      if (static_cast<size_t>(end_ - pos_) < n) {  // larger than the whole buffer
        write_through(p, n);
        return;
      }
    }
    std::memcpy(pos_, p, n);
    pos_ += n;
  }
  void write(std::string_view s) { write(s.data(), s.size()); }
  // A text followed by the line end.
  void line(std::string_view s) {
    write(s);
    put('\n');
  }
  // Room for `n` bytes (at most kMaxReserve) at the pointer returned.  The
  // caller stores up to `n` bytes there and hands the end of what it stored
  // back with commit(); nothing else is written to the sink in between.
  char* reserve(size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n) overflow(n);
    return pos_;
  }
  // Where the room that reserve() made ends: a caller may go on storing up
  // to there, after as many records as fit, before it commits.
  char* room_end() const { return end_; }
  void commit(char* end) { pos_ = end; }

  // Hands buffered bytes on to their destination (a no-op for memory).
  virtual void flush() {}

 protected:
  // Makes room between pos_ and end_ for `need` bytes when `need` is at most
  // kMaxReserve, and for at least one byte otherwise.
  virtual void overflow(size_t need) = 0;
  // Writes a block that does not fit the buffer; the buffer is empty.
  virtual void write_through(const char* p, size_t n) = 0;

  char* begin_ = nullptr;
  char* pos_ = nullptr;
  char* end_ = nullptr;
};

// A growing in-memory buffer: tests, the library API.  Bytes gather in a
// small buffer of the sink's own and move to the result string in blocks, so
// the string grows without being filled with zeros first.
class MemorySink : public ByteSink {
 public:
  MemorySink();
  // `expected`: about how many bytes will be written; room for them is set
  // aside at once (it is only a hint).
  explicit MemorySink(size_t expected);
  std::string_view bytes() const {
    settle();
    return done_;
  }
  size_t size() const { return done_.size() + static_cast<size_t>(pos_ - begin_); }
  // Moves the bytes out; the sink is empty afterwards.
  std::string take();

 protected:
  void overflow(size_t need) override;
  void write_through(const char* p, size_t n) override;

 private:
  // Moves the gathered bytes to done_.  const because bytes() may need it:
  // what the sink holds does not change.
  void settle() const;
  mutable std::string done_;
  char buf_[1 << 14];
};

}  // namespace brevane
