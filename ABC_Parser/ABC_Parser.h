// The ABC reader: turns ABC text into the score tree of a ScoreData.
//
// One ABC_Parser reads one input.  Its state (the cursor, the fields in force,
// the flags that carry from element to element and from tune to tune) lives in
// members with the names and start values the rest of the code refers to.
// Every reading operation starts at ACTCHAR, consumes what it recognises and
// leaves the cursor on the first character it does not recognise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/ScoreData.h"
#include "ByteSource.h"

namespace brevane {

class ABC_Parser;

// The unit note length ("L:"), in 1/256 of a whole note.
struct NOTELENGTH {
  int16_t LEN = 0;
  bool CHANGED = false;  // an L field has set LEN; the meter no longer decides it

  void INIT() {
    LEN = 0;
    CHANGED = false;
  }
  void INITGLOBAL(const NOTELENGTH& global) {
    LEN = global.LEN;
    CHANGED = global.CHANGED;
  }
  void READ(ABC_Parser& P);
  void GETFROMMETER(const ABC_Parser& P);
};

// The meter ("M:").
struct METER {
  int16_t MULT = 0;
  int16_t QUOT = 0;
  bool ALLABREVE = false;
  bool CHANGED = false;  // read, and the score has not received it yet

  void INIT() {
    MULT = 4;
    QUOT = 4;
    ALLABREVE = false;
    CHANGED = false;
  }
  void INITGLOBAL(const METER& global) {
    *this = global;
    CHANGED = false;
  }
  void READ(ABC_Parser& P);
};

// The tempo ("Q:"): NOTESPERMINUTE beats of MULT/QUOT of a whole note.
struct TEMPO {
  int16_t MULT = 0;
  int16_t QUOT = 0;
  int16_t NOTESPERMINUTE = 0;
  bool ABSOLUTE = false;
  bool CHANGED = false;  // nothing sets it

  void INIT() {
    NOTESPERMINUTE = 120;
    MULT = 1;
    QUOT = 4;
    ABSOLUTE = true;
  }
  void INITGLOBAL(const TEMPO& global) { *this = global; }
  void READ(ABC_Parser& P);
};

enum TACC : uint8_t { ACC_NONE = 0, ACC_B = 1, ACC_BB = 2, ACC_X = 3, ACC_XX = 4, ACC_R = 5 };

// The accidentals written in the current bar, per degree (pitch number mod 7).
struct TACCIDENTAL {
  TACC NEWACC = ACC_NONE;  // written before the note being read, not applied yet
  int16_t ACC[7] = {};      // alteration value in force: 16 + 8 per semitone

  void INIT() {
    NEWACC = ACC_NONE;
    for (int16_t& a : ACC) a = 16;
  }
  void READ(ABC_Parser& P);
  int16_t EVAL(int16_t NOTE, int16_t ACTKEY);

 private:
  int16_t eval_written(int d, int16_t ACTKEY);  // EVAL when NEWACC is set
};

class ABC_Parser {
 public:
  // The reader appends to `score` and writes its console lines (and, with
  // score.DEBUGMODE, the echo of the input) to `console`.
  ABC_Parser(ScoreData& score, ByteSink& console);
  ABC_Parser(const ABC_Parser&) = delete;
  ABC_Parser& operator=(const ABC_Parser&) = delete;

  // ---- the cursor ----
  void OPENABCFILE(ByteSource& source);
  void CLOSEABCFILE();
  BREVANE_INLINE void NEXTCHAR() {
    const int next = pos_ + 1;
    if (next >= len_) {  // the line is used up
      pos_ = len_;
      ACTCHAR = '\n';
      return;
    }
    pos_ = next;
    ACTCHAR = line_[next];
    if (echo_) CONSOLE.put(ACTCHAR);
  }
  // Moves the cursor forward to position `to` of the line (the end of the
  // line at most), exactly as the NEXTCHARs that step there one by one would:
  // every character made current on the way is echoed, in one write.
  BREVANE_INLINE void ADVANCETO(int to) {
    if (to >= len_) {
      if (echo_ && len_ - pos_ > 1) CONSOLE.write(line_ + pos_ + 1, static_cast<size_t>(len_ - pos_ - 1));
      pos_ = len_;
      ACTCHAR = '\n';
      return;
    }
    if (echo_ && to > pos_) CONSOLE.write(line_ + pos_ + 1, static_cast<size_t>(to - pos_));
    pos_ = to;
    ACTCHAR = line_[to];
  }
  void SKIPCHAR(int16_t N);
  void SKIPSPACE() {
    while (ACTCHAR == ' ') NEXTCHAR();
  }
  int16_t READDIGIT();
  void SKIPLINE();
  bool EOF_F();  // no character left to read, or the next one is Ctrl-Z

  // NEXTLINE: the current character followed by the rest of the line.
  std::string_view NEXTLINE() const { return std::string_view(line_ + pos_, static_cast<size_t>(len_ - pos_)); }
  int NEXTLINE_LENGTH() const { return len_ - pos_; }
  // Drops the rest of the line without echoing it (a comment).
  void CLEARLINE();

  // Where the cursor is, for failure messages: 1-based line and column.
  int line_number() const { return lineno_; }
  int column_number() const { return pos_ + 1; }

  // ---- fields ----
  int16_t ABSOLUTETEMPO();
  void ADDBARDIST(int16_t NL, bool GRACE);
  bool SETBAR();
  // `INLINE`: called for "[K:...]", where a "]" ends the value.
  void READKEY(bool INLINE = false);

  // ---- pitches, accidentals and durations ----
  int16_t READ_OCTAVE();
  int16_t READNOTE();
  int16_t READNOTEDURATION();
  // One head of a chord (accidentals, letter, octave marks) into entry `i`
  // of ACTNOTEARRAY, with its alteration value.
  void READHEAD(int i);
  // READHEAD and READNOTEDURATION in one, giving the length.
  int16_t READHEADANDLENGTH(int i);
  void READGUITARCHORD();

  // ---- elements, tunes, the file ----
  void READ_NOTEELEMENT();
  void READ_ELEMENT();
  void READ_TUNE();
  void PARSE_ABCMUSIC();  // the whole input; failures leave with the cursor's position

  // ---- the reader's state ----
  char ACTCHAR = 0;   // the current character; LF when the line is used up
  // The one after it and the second after it, 0 past the end of the line.
  char ACTCHAR2() const { return line_[pos_ + 1]; }
  char ACTCHAR3() const { return line_[pos_ + 2]; }
  bool ACTNEWTUNE = false;
  TEMPO ACTTEMPO;
  TEMPO ACTGLOBALTEMPO;
  METER ACTMETER;
  METER ACTGLOBALMETER;
  int16_t ACTKEY = 7;
  int16_t ACTDUR = 0;
  TCLEF ACTCLEF = SOPRAN;
  NOTELENGTH ACTNOTELENGTH;
  NOTELENGTH ACTGLOBALNOTELENGTH;
  TNOTEARRAY ACTNOTEARRAY;
  bool ACTISGRACENOTE = false;
  bool ACTNOLINEBREAK = false;
  bool ACTNEWKEY = false;
  bool ACTNOTEERROR = false;
  int16_t ACTTUPLET = 0;
  int16_t ACTTUPCOUNT = 0;
  int16_t ACTBR = 0;
  bool ACTBRACTIVE = false;
  int16_t ACTARTICULATION = 0;
  std::string ACT_X;
  std::string ACT_T;
  std::string ACT_COMMENT;
  int16_t ACTBARDIST = 0;
  TACCIDENTAL ACTACCIDENTAL;

  ScoreData& SCORE;
  ByteSink& CONSOLE;

 private:
  int scan_head(int q, int i);
  int16_t scan_length(int& q);
  int32_t read_number_at(int& q);  // READDIGIT at position q of the line; q moves past it
  bool fill();  // refills the input block; false at the end of the input
  void set_lookahead() { ACTCHAR = pos_ < len_ ? line_[pos_] : '\n'; }

  // The line held in memory (CR dropped, cut at 255 bytes) and the cursor in
  // it.  The three bytes after the line are always 0, so that the look-ahead
  // (up to two past the end of the line) needs no test of its own, and a scan
  // of the line stops at its end without counting.
  char line_[255 + 3] = {};
  int len_ = 0;
  int pos_ = 0;
  int lineno_ = 0;
  bool echo_ = false;  // debug mode: the input is echoed as it is read

  // The input, read in blocks.
  ByteSource* source_ = nullptr;
  static constexpr size_t kBlock = 1 << 16;
  std::string block_;
  size_t block_pos_ = 0;
  size_t block_len_ = 0;
  bool at_end_ = true;  // the source is exhausted or a Ctrl-Z was met
};

// Appends to a text that holds at most 255 bytes, silently cutting the rest.
inline void append_short(std::string& s, std::string_view more) {
  if (s.size() >= 255) return;
  size_t room = 255 - s.size();
  s.append(more.data(), more.size() < room ? more.size() : room);
}

}  // namespace brevane

#include "NoteReaders.h"
