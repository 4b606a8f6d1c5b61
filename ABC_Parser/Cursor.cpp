// The input cursor: one line in memory, the current character and two of
// look-ahead, and the echo of the input in debug mode.
#include "ABC_Parser.h"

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
  if (SCORE.DEBUGMODE) {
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
      while (p < e) {
        char c = *p;
        if (c == '\n') {
          ++p;
          done = true;
          break;
        }
        if (c == 26) {  // the input ends before it
          block_len_ = static_cast<size_t>(p - block_.data());
          at_end_ = true;
          done = true;
          break;
        }
        ++p;
        if (c != '\r' && len_ < 255) line_[len_++] = c;  // CR is dropped; a long line is cut
      }
      block_pos_ = static_cast<size_t>(p - block_.data());
    }
  }
  set_lookahead();
  if (SCORE.DEBUGMODE && len_ > 0) CONSOLE.put(ACTCHAR);
}

void ABC_Parser::CLEARLINE() {
  pos_ = len_;
  set_lookahead();
}

void ABC_Parser::SKIPCHAR(int16_t N) {
  if (N == INT16_MIN) fail("cannot skip -32768 characters");
  for (int I = N < 0 ? -N : N; I > 0; --I) NEXTCHAR();
}

void ABC_Parser::SKIPSPACE() {
  while (ACTCHAR == ' ') NEXTCHAR();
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
