// One record per note object of a voice: rests and chords (the
// durational record, then their own bytes) and the staff signs (clef, key,
// meter, bar line).
#include <bit>
#include <string>

#include "../ScoreData/Failure.h"
#include "WriteCapella.h"

namespace brevane {

namespace {

// The duration code for the power of two CNT.
constexpr uint8_t LEN[10] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9};

}  // namespace

void WriteCapella::WRITEBASICDURATIONALOBJ(const TNOTEOBJECT* O) {
  // ScoreData keeps the rest's length in its own field; the file takes it
  // where a chord's NOTELENGTH goes.
  const bool rest = O->NOTETYP == NO_REST;
  const int16_t length = rest ? O->RESTLENGTH : O->NOTELENGTH;
  // Halving DUR while it is above 1, counting the halvings (CNT) and the odd
  // values met (DOT), leaves CNT = the position of the highest 1 bit and
  // DOT = the number of 1 bits below it; for a length of 1 or less both are 0.
  int DOT = 0;
  int CNT = 0;
  if (length > 1) {
    const auto DUR = static_cast<uint16_t>(length);
    CNT = std::bit_width(DUR) - 1;
    DOT = std::popcount(DUR) - 1;
  }
  if (O->GRACENOTE) DOT += 4 + 16;
  WRITEBYTE(static_cast<uint8_t>(DOT));  // at most 14 + 20
  const bool drawn = O->QDRAWOBJECTS.COUNT > 0;
  int FLAGS = drawn ? 64 : 0;
  if (O->TUPLET > 0) FLAGS += 32;
  if (CNT > 9)
    fail("duration " + std::to_string(length) + " is too long for a " + (rest ? "rest" : "note"));
  WRITEBYTE(static_cast<uint8_t>(LEN[CNT] + FLAGS));
  if (O->TUPLET > 0) WRITEBYTE(narrow_to_byte(O->TUPLET, "tuplet number"));
  if (drawn) WRITEDRAWOBJARRAY(O);
}

void WriteCapella::WRITEREST(const TNOTEOBJECT* R) {
  WRITEBASICDURATIONALOBJ(R);
  WRITEBYTE(0);
}

void WriteCapella::WRITECHORD(const TNOTEOBJECT* C) {
  WRITEBASICDURATIONALOBJ(C);
  int FLAGS = 0;
  if (C->GRACENOTE) FLAGS += 4;
  if (C->BEAMMODE > 0) FLAGS += 1;
  if (C->ARTICULATION > 0) FLAGS += 8;
  WRITEBYTE(static_cast<uint8_t>(FLAGS));
  if (FLAGS & 1) WRITEBYTE(narrow_to_byte(C->BEAMMODE, "beam code"));
  if (FLAGS & 4) {
    WRITEBYTE(1);
    WRITEBYTE(0);
  }
  if (FLAGS & 8) {
    WRITEBYTE(0);
    WRITEBYTE(narrow_to_byte(C->ARTICULATION, "articulation code"));
  }
  const TNOTEARRAY& notes = C->NOTEBASE;
  if (notes.COUNT == 0) {  // the empty chord "[]": one note, pitch 0, accidental 0
    WRITEUNSIGNED(1);
    WRITEBYTE(0);
    WRITEBYTE(0);
    return;
  }
  if (notes.COUNT < 0 || notes.COUNT > 8)
    fail("chord of " + std::to_string(notes.COUNT) + " notes cannot be written (at most 8)");
  WRITEUNSIGNED(notes.COUNT);
  for (int i = 0; i < notes.COUNT; ++i) {
    WRITEBYTE(notes.NOTE[i]);
    WRITEBYTE(notes.ACC[i]);
  }
}

void WriteCapella::WRITEMETER(int16_t NUM, int16_t D, bool ALLABREVE) {
  WRITEBYTE(narrow_to_byte(NUM, "meter numerator"));
  int N = 1;
  for (int M = D; M > 1; M /= 2) ++N;
  if (ALLABREVE) N += 128;
  WRITEBYTE(static_cast<uint8_t>(N));  // at most 15 + 128
}

void WriteCapella::WRITEBAR(TBAR B) { WRITEBYTE(B); }

void WriteCapella::WRITEKEY(int16_t K) { WRITEBYTE(narrow_to_byte(K, "key signature")); }

void WriteCapella::WRITECLEF(TCLEF C) {
  switch (C) {
    case SOPRAN:
      WRITEBYTE(88);
      return;
    case TENOR:
      WRITEBYTE(89);
      return;
    case BASS:
      WRITEBYTE(90);
      return;
  }
  fail("cannot write clef " + std::to_string(C));
}

void WriteCapella::WRITENOTEOBJECT(const TNOTEOBJECT* O) {
  WRITEBYTE(O->NOTETYP);
  WRITEBYTE(0);
  switch (O->NOTETYP) {
    case NO_REST:
      WRITEREST(O);
      return;
    case NO_CHORD:
      WRITECHORD(O);
      return;
    case NO_CLEF:
      WRITEBYTE(0);
      WRITECLEF(O->CLEF);
      return;
    case NO_KEY:
      WRITEBYTE(0);
      WRITEKEY(O->KEY);
      return;
    case NO_METER:
      WRITEBYTE(0);
      WRITEMETER(O->MULT, O->QUOT, O->ALLABREVE);
      return;
    case NO_BAR:
      WRITEBYTE(0);
      WRITEBAR(O->BAR);
      return;
    case NO_SLUR:
      break;
  }
  // No reader creates a slur note object (or any other kind): reaching this
  // is a fault.  The two head bytes are already written.
  if (O->NOTETYP == NO_SLUR) fail("cannot write a slur note object");
  fail("cannot write a note object of kind " + std::to_string(O->NOTETYP));
}

}  // namespace brevane
