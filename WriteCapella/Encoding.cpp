#include "Encoding.h"

#include <string>

#include "../ScoreData/Failure.h"

namespace brevane {

void fail_negative(int64_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " is negative");
}

void fail_above_byte(int64_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " is too large (at most 255)");
}

void fail_outside_byte(int64_t v, const char* what) {
  if (v < 0) fail_negative(v, what);
  fail_above_byte(v, what);
}

void fail_below_smallest(int32_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " is below -32766, the smallest the score file holds");
}

// The three- and five-byte forms.
void put_integer_long(ByteSink& out, int16_t i, const char* what) {
  const int32_t v = i;
  const int32_t m = v < 0 ? -v : v;
  if (m < 127) {  // reached only when called directly
    put_byte(out, static_cast<uint8_t>(v & 0xFF));
  } else if (m < 32767) {
    put_byte(out, 0x80);
    put_word(out, static_cast<uint16_t>(v & 0xFFFF));
  } else {
    put_byte(out, 0x7F);
    const int32_t low = v % 65536;   // truncating: negative for -32767, -32768
    const int32_t high = v / 65536;  // always 0 for a 16-bit value
    if (low < 0) fail_below_smallest(v, what);
    put_word(out, static_cast<uint16_t>(low));
    put_word(out, static_cast<uint16_t>(high));
  }
}

void put_unsigned_long(ByteSink& out, int16_t i, const char* what) {
  if (i < 0) fail_negative(i, what);  // nothing written
  if (i < 254) {                      // reached only when called directly
    put_byte(out, static_cast<uint8_t>(i));
    return;
  }
  put_byte(out, 0xFE);
  put_word(out, static_cast<uint16_t>(i));
}

}  // namespace brevane
