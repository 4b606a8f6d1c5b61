// The input cursor: one line in memory, the current character and two of
// look-ahead, and the echo of the input in debug mode.
#include "ABC_Parser.h"

#include <cstring>

namespace brevane {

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
    bool done = false;
    while (!done) {
      if (block_pos_ == block_len_ && !fill()) break;
      const char* p = block_.data() + block_pos_;
      const char* e = block_.data() + block_len_;
      // The line's part in this block ends at its LF, or at a Ctrl-Z before
      // it (the input ends there), or with the block.
      const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
      const char* next = stop == nullptr ? e : stop + 1;
      if (stop == nullptr) stop = e;
      else done = true;
      if (const void* z = std::memchr(p, 26, static_cast<size_t>(stop - p))) {
        stop = static_cast<const char*>(z);
        block_len_ = static_cast<size_t>(stop - block_.data());
        next = stop;
        at_end_ = true;
        done = true;
      }
      // CR is dropped; a long line is cut.
      if (std::memchr(p, '\r', static_cast<size_t>(stop - p)) == nullptr) {
        size_t n = static_cast<size_t>(stop - p);
        if (n > static_cast<size_t>(255 - len_)) n = static_cast<size_t>(255 - len_);
        std::memcpy(line_ + len_, p, n);
        len_ += static_cast<int>(n);
      } else {
        for (; p < stop; ++p)
          if (*p != '\r' && len_ < 255) line_[len_++] = *p;
      }
      block_pos_ = static_cast<size_t>(next - block_.data());
    }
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
