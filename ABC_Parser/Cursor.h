// The reader's input cursor: the input read in blocks, the one line held in
// memory, the current character with two of look-ahead, and the echo of the
// input in debug mode.
//
// The echo holds every character made current, in order, and the line
// breaks; the rest of a line that is passed over unread is echoed too when
// the next line is read, but for the rest of a comment.  It is written a line
// at a time: the moves over a line write nothing, next_line() writes what the
// line gave, and flush_echo() what it gave so far, for a failure in the
// middle of a line.
//
// A line ends at LF or at CR; CRs that stand right before an LF belong to its
// line end (CR LF and CR CR LF end one line, as LF does), and any other CR
// ends a line of its own (a tune book with the old Macintosh line ends).
//
// Every reading operation starts at the current character, consumes what it
// recognises and leaves the cursor on the first character it does not
// recognise.  When the line is used up the current character is LF (which
// never occurs inside a line), and it stays so until next_line().
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Inline.h"
#include "../ScoreData/Warnings.h"
#include "ByteSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevane {

class Cursor {
 public:
  // The most bytes of a line kept; the rest of a longer line is dropped
  // (and told once, as a warning).
  static constexpr int kMaxLine = 255;

  Cursor() = default;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Reads from `source` from now on; nothing is read until next_line().  With
  // `echo`, every byte of the input is copied there as it is consumed (a line
  // at a time, as above); with `warnings`, the first line cut short is told
  // there.
  void open(ByteSource& source, ByteSink* echo, Warnings* warnings = nullptr);
  void close();
  // Writes the echo of what the line has given so far: the characters made
  // current up to the current one.  Nothing else writes to the echo's sink
  // while a line is read, but for a failure.
  void flush_echo() {
    if (echo_ != nullptr) write_echo_to(pos_ < len_ ? pos_ + 1 : len_);
  }

  // Drops the rest of the line (echoing it) and reads the next one; at the
  // end of the input the line is empty.
  BREVANE_INLINE void next_line();
  // No byte left to read, or the next one is Ctrl-Z (which ends the input).
  bool at_end();

  char current() const { return current_; }
  // The character after the current one and the second after it, 0 past the
  // end of the line.
  char peek() const { return line_[pos_ + 1]; }
  char peek2() const { return line_[pos_ + 2]; }

  BREVANE_INLINE void advance() {
    const int next = pos_ + 1;
    if (next >= len_) {  // the line is used up
      pos_ = len_;
      current_ = '\n';
      return;
    }
    pos_ = next;
    current_ = line_[next];
  }
  // Moves forward to position `to` of the line (the end of the line at most),
  // exactly as the advance() calls that step there one by one would.
  BREVANE_INLINE void advance_to(int to) {
    if (to >= len_) {
      pos_ = len_;
      current_ = '\n';
      return;
    }
    pos_ = to;
    current_ = line_[to];
  }
  // advance() `n` times; a negative count moves forward too.
  void skip(int16_t n) {
    if (n == INT16_MIN) [[unlikely]] fail_skip_back();
    advance_to(pos_ + (n < 0 ? -n : n));
  }
  void skip_spaces() {
    while (current_ == ' ') advance();
  }
  // Skips spaces, then reads an unsigned decimal number (0 when no digit
  // follows); fails when it does not fit in 16 bits.
  int16_t read_number();
  // Drops the rest of the line without echoing it (a comment).
  void drop_rest_of_line() {
    flush_echo();
    echoed_ = len_;
    pos_ = len_;
    current_ = '\n';
  }

  // The current character followed by the rest of the line.
  std::string_view rest_of_line() const { return std::string_view(line_ + pos_, static_cast<size_t>(len_ - pos_)); }
  int rest_length() const { return len_ - pos_; }

  // For scanners that read ahead through a local index: the line, its length
  // and the position of the current character.  The three bytes after the
  // line are always 0, so that a look-ahead of up to two past its end needs
  // no test of its own and a scan stops at its end without counting.
  const char* line() const { return line_; }
  int length() const { return len_; }
  int position() const { return pos_; }

  // The line belongs to a %%begintext ... %%endtext block: text, not music
  // or fields, wherever it stands.
  bool line_is_text() const { return line_is_text_; }

  // Where the cursor is, for failure messages: 1-based line and column.
  int line_number() const { return line_number_; }
  int column() const { return pos_ + 1; }

 private:
  bool fill();  // refills the input block; false at the end of the input
  // Reads the next line into line_ and len_; false at the end of the input
  // (the line is empty then).  read_line_in_steps() is the way for every
  // case, read_line() takes the common one, a line that ends well inside the
  // block, at once.
  BREVANE_INLINE bool read_line();
  [[gnu::noinline]] bool read_line_in_steps();
  bool begins_with(std::string_view s) const {
    return static_cast<size_t>(len_) >= s.size() && std::string_view(line_, s.size()) == s;
  }
  // After a CR that ended a line: consumes the CRs that follow it and the LF
  // they lead up to, if they do; otherwise each of them ends an empty line.
  void end_line_at_cr();
  void tell_long_line();
  // The debug echo of the line's end: out of the way of the reading.
  [[gnu::noinline]] void echo_line_end();
  // Writes the line's bytes from echoed_ up to `end` to the echo.
  void write_echo_to(int end) {
    if (end <= echoed_) return;
    echo_->write(line_ + echoed_, static_cast<size_t>(end - echoed_));
    echoed_ = end;
  }
  [[noreturn, gnu::cold, gnu::noinline]] void fail_number_too_large(int at);
  [[noreturn, gnu::cold, gnu::noinline]] static void fail_skip_back();  // -32768 has no magnitude in 16 bits

  char current_ = 0;
  char line_[kMaxLine + 4] = {};
  int len_ = 0;
  int pos_ = 0;
  int echoed_ = 0;  // the bytes of the line written to the echo so far
  int line_number_ = 0;
  int64_t lone_crs_ = 0;  // empty lines, each ended by a CR, still to come before the next byte
  ByteSink* echo_ = nullptr;
  bool in_text_block_ = false;
  bool line_is_text_ = false;
  Warnings* warnings_ = nullptr;

  // The input, read in blocks.
  ByteSource* source_ = nullptr;
  static constexpr size_t kBlock = 1 << 16;
  std::unique_ptr<char[]> block_;
  size_t block_pos_ = 0;
  size_t block_len_ = 0;
  bool exhausted_ = true;  // the source is used up or a Ctrl-Z was met
};

// The step from line to line, inline in the loops over the lines: the
// common line, one that ends well inside the input block, takes no call.
BREVANE_INLINE void Cursor::next_line() {
  if (echo_) echo_line_end();
  pos_ = 0;
  echoed_ = 0;
  bool read_one = true;
  if (lone_crs_ > 0) {  // an empty line ended by a CR
    --lone_crs_;
    len_ = 0;
    if (line_number_ < INT32_MAX) ++line_number_;
  } else {
    read_one = read_line();
  }
  const int len = len_;  // read before the stores below, which the compiler cannot tell from it
  std::memset(line_ + len, 0, 4);  // the three bytes after the line, and one more to make a single store
  current_ = len > 0 ? line_[0] : '\n';
  // A text block runs from a line beginning %%begintext to the next one
  // beginning %%endtext, both included (or to the end of the input, where
  // the empty line that follows is none of its).
  if (!read_one) {
    line_is_text_ = false;
  } else if (in_text_block_) {
    if (begins_with("%%endtext")) in_text_block_ = false;
    line_is_text_ = true;
  } else if (current_ == '%' && line_[1] == '%' && begins_with("%%begintext")) {  // most comments begin "% "
    line_is_text_ = in_text_block_ = true;
  } else {
    line_is_text_ = false;
  }
}

BREVANE_INLINE bool Cursor::read_line() {
#if defined(__SSE2__)
  // Where the block holds more than the longest line kept, the line's end is
  // among its next kMaxLine + 1 bytes or the line is cut: sixteen bytes are
  // compared and copied at a time, with no test of the block's end or of the
  // room in the line.
  if (block_len_ - block_pos_ > static_cast<size_t>(kMaxLine)) {
    static_assert((kMaxLine + 1) % 16 == 0, "the line's room is a whole number of sixteen-byte steps");
    const char* const p = block_.get() + block_pos_;
    for (int i = 0; i <= kMaxLine; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line_ + i), v);  // the bytes from the line's end on are overwritten
      // The bytes up to Ctrl-Z (26), those equal to their minimum with it:
      // LF, CR and Ctrl-Z among them.  Where the first is another (a tab),
      // the three are looked for one by one.
      unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(26)), v)));
      if (m == 0) continue;
      int k = i + std::countr_zero(m);
      char c = p[k];
      if (c != '\n' && c != '\r' && c != 26) [[unlikely]] {
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8(26)));
        m = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (m == 0) continue;
        k = i + std::countr_zero(m);
        c = p[k];
      }
      if (c == 26) {  // Ctrl-Z ends the input here, and at the line's start before it
        block_pos_ = block_len_ = block_pos_ + static_cast<size_t>(k);
        exhausted_ = true;
        if (k == 0) {
          len_ = 0;
          return false;
        }
      } else {
        block_pos_ += static_cast<size_t>(k) + 1;
      }
      len_ = k;
      if (line_number_ < INT32_MAX) ++line_number_;
      if (c == '\r') end_line_at_cr();
      return true;
    }
    // Longer than kMaxLine: read again, the rest dropped.
  }
#endif
  return read_line_in_steps();
}

}  // namespace brevane
