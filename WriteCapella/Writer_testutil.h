// Shared by the writer's tests: a writer over a memory sink, hex strings and
// the reason of an expected failure.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Failure.h"
#include "../ScoreData/ScoreData.h"
#include "WriteCapella.h"

namespace brevane::testing {

// "63 61 70": upper-case pairs separated by single spaces.
inline std::string hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
    out += buf;
  }
  return out;
}

// An expected hex string written over several lines: any run of white space
// becomes one space, and the ends are trimmed.
inline std::string norm(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The hex of a text, for counted strings in expected output.
inline std::string text_hex(std::string_view s) { return hex(s); }

// Runs f, which must fail; gives the reason ("(no failure)" if it did not).
template <typename F>
std::string reason_of(F f) {
  try {
    f();
  } catch (const ConversionError& e) {
    return e.reason();
  }
  return "(no failure)";
}

// A sink whose small buffer is followed by guard bytes, which no write may
// reach: a record larger than the room it asked for shows in them.
class GuardedSink : public ByteSink {
 public:
  static constexpr size_t kBuffer = 2048;
  static constexpr size_t kGuard = 64;
  GuardedSink() {
    std::memset(buf_ + kBuffer, 0xA5, kGuard);
    begin_ = pos_ = buf_;
    end_ = buf_ + kBuffer;
  }
  // No byte was ever stored beyond the buffer.
  bool guard_intact() const { return intact_ && guard_unchanged(); }
  std::string bytes() {
    hand_on();
    return done_;
  }

 protected:
  void overflow(size_t) override { hand_on(); }
  void write_through(const char* p, size_t n) override { done_.append(p, n); }

 private:
  bool guard_unchanged() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (static_cast<unsigned char>(buf_[kBuffer + i]) != 0xA5) return false;
    return true;
  }
  void hand_on() {
    intact_ = intact_ && guard_unchanged();
    done_.append(begin_, static_cast<size_t>(pos_ - begin_));
    pos_ = begin_;
  }
  std::string done_;
  bool intact_ = true;
  char buf_[kBuffer + kGuard];
};

// A score, a writer and the memory sink it writes to.
struct Writer {
  Writer() { w.open(sink); }
  std::string bytes() const { return hex(sink.bytes()); }
  ScoreData score;
  MemorySink sink;
  ScoreWriter w;
};

}  // namespace brevane::testing
