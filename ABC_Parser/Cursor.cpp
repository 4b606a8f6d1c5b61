// The input cursor: one line in memory, the current character and two of
// look-ahead, and the echo of the input in debug mode.
#include "ABC_Parser.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

ABC_Parser::ABC_Parser(ScoreData& score, ByteSink& console) : SCORE(score), CONSOLE(console) {
  // Start values; everything else starts as zero, false or empty.
  ACTNEWTUNE = false;
  ACTNOLINEBREAK = false;
  ACTCLEF = SOPRAN;
  ACTKEY = 7;
  ACTDUR = 0;
  ACTNEWKEY = false;
  ACTISGRACENOTE = false;
  ACTGLOBALTEMPO.INIT();
  ACTTEMPO.INIT();
}

void ABC_Parser::OPENABCFILE(ByteSource& source) {
  source_ = &source;
  echo_ = SCORE.DEBUGMODE;
  block_.resize(kBlock);
  block_pos_ = block_len_ = 0;
  at_end_ = false;
}

void ABC_Parser::CLOSEABCFILE() {
  source_ = nullptr;
  at_end_ = true;
  block_pos_ = block_len_ = 0;
  std::string().swap(block_);
}

bool ABC_Parser::fill() {
  if (at_end_ || source_ == nullptr) return false;
  block_pos_ = 0;
  block_len_ = source_->read(block_.data(), block_.size());
  if (block_len_ == 0) {
    at_end_ = true;
    return false;
  }
  return true;
}

bool ABC_Parser::EOF_F() {
  if (block_pos_ == block_len_ && !fill()) return true;
  if (block_[block_pos_] == 26) {  // Ctrl-Z ends the input for good
    block_len_ = block_pos_;
    at_end_ = true;
    return true;
  }
  return false;
}

void ABC_Parser::SKIPLINE() {
  echo_ = SCORE.DEBUGMODE;
  if (echo_) {
    // The part of the line never made current, then the line break.
    if (len_ - pos_ > 1) CONSOLE.write(line_ + pos_ + 1, static_cast<size_t>(len_ - pos_ - 1));
    CONSOLE.put('\n');
  }
  len_ = pos_ = 0;
  if (!EOF_F()) {
    ++lineno_;
    // One pass over the line's bytes: LF ends the line, CR is dropped, a
    // Ctrl-Z ends the input there, and only the first 255 bytes are kept.
    char* out = line_;
    char* const cap = line_ + 255;
    bool done = false;
    while (!done) {
      if (block_pos_ == block_len_ && !fill()) break;
      const char* p = block_.data() + block_pos_;
      const char* const e = block_.data() + block_len_;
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
          if (out < cap) *out++ = *p;
          ++p;
          continue;
        }
        const char c = *special;
        if (c == '\n') {
          ++p;
          done = true;
        } else if (c == 26) {
          block_len_ = static_cast<size_t>(p - block_.data());
          at_end_ = true;
          done = true;
        } else {  // CR
          ++p;
        }
      }
      block_pos_ = static_cast<size_t>(p - block_.data());
    }
    len_ = static_cast<int>(out - line_);
  }
  line_[len_] = 0;
  line_[len_ + 1] = 0;
  line_[len_ + 2] = 0;
  set_lookahead();
  if (echo_ && len_ > 0) CONSOLE.put(ACTCHAR);
}

void ABC_Parser::CLEARLINE() {
  pos_ = len_;
  set_lookahead();
}

void ABC_Parser::SKIPCHAR(int16_t N) {
  if (N == INT16_MIN) fail("cannot skip -32768 characters");
  for (int I = N < 0 ? -N : N; I > 0; --I) NEXTCHAR();
}

int16_t ABC_Parser::READDIGIT() {
  int32_t D = 0;
  SKIPSPACE();
  const int start = pos_;
  while (ACTCHAR >= '0' && ACTCHAR <= '9' && len_ > pos_) {
    D = D * 10 + (ACTCHAR - '0');
    if (D > INT16_MAX) {
      // Name the number as written, at the column where it begins.
      int end = pos_;
      while (end < len_ && line_[end] >= '0' && line_[end] <= '9') ++end;
      throw ConversionError("number " + std::string(line_ + start, static_cast<size_t>(end - start)) +
                                " does not fit in 16 bits",
                            lineno_, start + 1);
    }
    NEXTCHAR();
  }
  return static_cast<int16_t>(D);
}

}  // namespace brevane
