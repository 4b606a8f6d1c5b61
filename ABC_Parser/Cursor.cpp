// The input cursor: lines read from the input's blocks (the common line in
// Cursor.h, inline), the moves over a line, and numbers.
#include "Cursor.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "../ScoreData/Failure.h"

namespace brevane {

namespace {

// The bytes that end a line, are dropped from it, or end the input: LF, CR
// and Ctrl-Z.
struct LineBreakTable {
  bool is[256];
  constexpr LineBreakTable() : is() {
    is[static_cast<unsigned char>('\n')] = true;
    is[static_cast<unsigned char>('\r')] = true;
    is[26] = true;
  }
};
constexpr LineBreakTable kLineBreakTable;

// The bytes of `w` (read from memory, first byte lowest) that are LF, CR or
// Ctrl-Z: a byte of v = w ^ (that byte in every lane) is 0 exactly where w
// holds it; (v - 0x01..) & ~v & 0x80.. is not 0 exactly when v has a 0 byte,
// and its lowest set bit is the high bit of the first such byte.
inline uint64_t line_break_bytes(uint64_t w) {
  static_assert(std::endian::native == std::endian::little, "the line reader reads eight bytes as one little-endian word");
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  auto zero_bytes = [](uint64_t v) { return (v - ones) & ~v & highs; };
  return zero_bytes(w ^ (ones * '\n')) | zero_bytes(w ^ (ones * '\r')) | zero_bytes(w ^ (ones * 26));
}

}  // namespace

void Cursor::open(ByteSource& source, ByteSink* echo, Warnings* warnings) {
  source_ = &source;
  echo_ = echo;
  warnings_ = warnings;
  lone_crs_ = 0;
  if (!block_) block_.reset(new char[kBlock]);  // not zeroed: only the bytes read are ever looked at
  block_pos_ = block_len_ = 0;
  exhausted_ = false;
}

void Cursor::close() {
  flush_echo();
  source_ = nullptr;
  exhausted_ = true;
  lone_crs_ = 0;
  block_pos_ = block_len_ = 0;
  block_.reset();
}

bool Cursor::fill() {
  if (exhausted_ || source_ == nullptr) return false;
  block_pos_ = 0;
  block_len_ = source_->read(block_.get(), kBlock);
  if (block_len_ == 0) {
    exhausted_ = true;
    return false;
  }
  return true;
}

bool Cursor::at_end() {
  if (lone_crs_ > 0) return false;
  if (block_pos_ == block_len_ && !fill()) return true;
  if (block_[block_pos_] == 26) {  // Ctrl-Z ends the input for good
    block_len_ = block_pos_;
    exhausted_ = true;
    return true;
  }
  return false;
}

void Cursor::echo_line_end() {
  // The line, but for a rest dropped, then the line break.
  write_echo_to(len_);
  echo_->put('\n');
}

bool Cursor::read_line_in_steps() {
  len_ = 0;
  if (at_end()) return false;
  if (line_number_ < INT32_MAX) ++line_number_;  // an endless input stays on its last number
  // One pass over the line's bytes: LF or CR ends the line, a Ctrl-Z ends
  // the input there, and only the first kMaxLine bytes are kept.
  char* out = line_;
  char* const cap = line_ + kMaxLine;
  bool done = false;
  bool at_cr = false;  // the line ended at a CR
  bool cut = false;    // bytes beyond kMaxLine were dropped
  while (!done) {
    if (block_pos_ == block_len_ && !fill()) break;
    const char* p = block_.get() + block_pos_;
    const char* const e = block_.get() + block_len_;
    while (p < e && !done) {
      // Eight bytes at a time: the ordinary ones before the first LF, CR or
      // Ctrl-Z among them are taken at once.  Near the end of the block or
      // of the room in the line, one byte at a time.
      const char* special = p;
      if (e - p >= 8 && cap - out >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t m = line_break_bytes(w);
        std::memcpy(out, &w, 8);  // the bytes past the ordinary ones are overwritten or cut
        if (m == 0) {
          out += 8;
          p += 8;
          continue;
        }
        const int k = std::countr_zero(m) >> 3;
        out += k;
        special = p += k;
      } else if (!kLineBreakTable.is[static_cast<unsigned char>(*p)]) {
        if (out < cap)
          *out++ = *p;
        else
          cut = true;
        ++p;
        continue;
      }
      const char c = *special;
      if (c == '\n') {
        ++p;
        done = true;
      } else if (c == 26) {
        block_len_ = static_cast<size_t>(p - block_.get());
        exhausted_ = true;
        done = true;
      } else {  // CR
        ++p;
        at_cr = true;
        done = true;
      }
    }
    block_pos_ = static_cast<size_t>(p - block_.get());
  }
  len_ = static_cast<int>(out - line_);
  if (at_cr) end_line_at_cr();
  if (cut) [[unlikely]] tell_long_line();
  return true;
}

void Cursor::end_line_at_cr() {
  int64_t more = 0;  // the CRs after the first
  for (;;) {
    if (block_pos_ == block_len_ && !fill()) break;
    const char c = block_[block_pos_];
    if (c == '\r') {
      ++more;
      ++block_pos_;
      continue;
    }
    if (c == '\n') {  // CRs before an LF: all of them one line end with it
      ++block_pos_;
      more = 0;
    }
    break;  // a Ctrl-Z stays, for at_end()
  }
  lone_crs_ = more;
}

void Cursor::tell_long_line() {
  if (warnings_ == nullptr || warnings_->told(WarningKind::LongLine)) return;
  warnings_->add(WarningKind::LongLine, "line longer than 255 bytes; the rest is ignored", line_number_, kMaxLine + 1);
}

void Cursor::fail_skip_back() { fail("cannot skip -32768 characters"); }

int16_t Cursor::read_number() {
  skip_spaces();
  // The digits are read through an index (the 0 after the line stops them),
  // and the cursor moves past them at once.
  int32_t value = 0;
  int end = pos_;
  for (; line_[end] >= '0' && line_[end] <= '9'; ++end) {
    value = value * 10 + (line_[end] - '0');
    if (value > INT16_MAX) [[unlikely]] fail_number_too_large(end);
  }
  advance_to(end);
  return static_cast<int16_t>(value);
}

void Cursor::fail_number_too_large(int at) {
  // The cursor stops at the digit that makes it too large; the message names
  // the number as written, at the column where it begins.
  const int start = pos_;
  advance_to(at);
  int end = at;
  while (end < len_ && line_[end] >= '0' && line_[end] <= '9') ++end;
  throw ConversionError(
      "number " + std::string(line_ + start, static_cast<size_t>(end - start)) + " does not fit in 16 bits",
      line_number_, start + 1);
}

}  // namespace brevane
