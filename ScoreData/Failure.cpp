#include "Failure.h"

namespace brevane {

void fail_int16(int64_t v) { fail("number " + std::to_string(v) + " does not fit in 16 bits"); }

void fail_int16(int64_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " does not fit in 16 bits");
}

void fail_byte(int64_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " does not fit in a byte");
}

void fail_word(int64_t v, const char* what) {
  fail(std::string(what) + " " + std::to_string(v) + " does not fit in a word");
}

void fail_division(const char* what) { fail(std::string("division by zero in ") + what); }

}  // namespace brevane
