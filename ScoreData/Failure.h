// The one failure of a conversion, and the checked conversions that raise it.
//
// Every value that the converter must not silently wrap (16-bit results,
// bytes and words on their way into the score file) goes through one of the
// helpers below.  Where low bits are kept on purpose (the pitch byte of a
// chord) the code says so with keep_low_byte().
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brevane {

// Raised for every failure that aborts a conversion.  `reason` says in the
// user's words what went wrong; failures raised while reading carry the input
// line and column (1-based) where they happened, all others carry 0, 0.
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& reason, int line = 0, int column = 0)
      : std::runtime_error(reason), reason_(reason), line_(line), column_(column) {}

  const std::string& reason() const { return reason_; }
  int line() const { return line_; }
  int column() const { return column_; }
  bool has_position() const { return line_ > 0; }

  // The reader adds its position to failures raised below it (score tree,
  // arithmetic helpers) on the way out.
  void set_position(int line, int column) {
    line_ = line;
    column_ = column;
  }

 private:
  std::string reason_;
  int line_;
  int column_;
};

[[noreturn]] inline void fail(const std::string& reason) { throw ConversionError(reason); }

// The failures of the checks below, out of line: a check costs its callers a
// comparison and a call that is never made, nothing more.
[[noreturn]] void fail_int16(int64_t v);
[[noreturn]] void fail_int16(int64_t v, const char* what);
[[noreturn]] void fail_byte(int64_t v, const char* what);
[[noreturn]] void fail_word(int64_t v, const char* what);
[[noreturn]] void fail_division(const char* what);

// A result that must fit a 16-bit signed integer.
inline int16_t checked_int16(int64_t v) {
  if (v < INT16_MIN || v > INT16_MAX) fail_int16(v);
  return static_cast<int16_t>(v);
}

// A result that must fit a 16-bit signed integer, with a reason of its own.
inline int16_t checked_int16(int64_t v, const char* what) {
  if (v < INT16_MIN || v > INT16_MAX) fail_int16(v, what);
  return static_cast<int16_t>(v);
}

// A value stored as one byte of the score file (0..255).
inline uint8_t checked_byte(int64_t v, const char* what) {
  if (v < 0 || v > 255) fail_byte(v, what);
  return static_cast<uint8_t>(v);
}

// A value stored as one 16-bit word of the score file (0..65535).
inline uint16_t checked_word(int64_t v, const char* what) {
  if (v < 0 || v > 65535) fail_word(v, what);
  return static_cast<uint16_t>(v);
}

// Integer division that fails on a zero divisor; truncates toward zero.
inline int64_t checked_div(int64_t a, int64_t b, const char* what) {
  if (b == 0) fail_division(what);
  return a / b;
}

// Deliberate narrowing: only the low eight bits are kept (two's complement).
inline uint8_t keep_low_byte(int v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace brevane
