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

// The most bytes a rest or chord writes besides its drawing objects (a chord
// of eight notes: 2 + 3 + 6 + 1 + 16), and a staff sign.
constexpr size_t kNoteRoom = 32;

// The failures, out of line: the writing code stays small.
[[noreturn]] void fail_duration(int16_t length, bool rest) {
  fail("duration " + std::to_string(length) + " is too long for a " + (rest ? "rest" : "note"));
}
[[noreturn]] void fail_clef(TCLEF C) { fail("cannot write clef " + std::to_string(C)); }
[[noreturn]] void fail_kind(TNOTEOBJECTTYP kind) {
  if (kind == NO_SLUR) fail("cannot write a slur note object");
  fail("cannot write a note object of kind " + std::to_string(kind));
}
[[noreturn]] void fail_chord_size(int count) {
  fail("chord of " + std::to_string(count) + " notes cannot be written (at most 8)");
}

// The number of 1 bits of a 16-bit value (std::popcount may be a library
// call where the processor's instruction is not assumed).
BREVANE_INLINE int ones(uint32_t x) {
  x = x - ((x >> 1) & 0x5555);
  x = (x & 0x3333) + ((x >> 2) & 0x3333);
  x = (x + (x >> 4)) & 0x0F0F;
  return static_cast<int>((x + (x >> 8)) & 0x1F);
}

// The parts of a note object, written into the record `r`; `draw` writes the
// drawing objects of O when it has any (between the durational bytes and the
// rest's or chord's own).
template <typename DRAW>
BREVANE_INLINE void write_durational(Record& r, const TNOTEOBJECT* O, DRAW draw) {
  // ScoreData keeps the rest's length in its own field; the file takes it
  // where a chord's NOTELENGTH goes.  The fields are read before any byte is
  // stored (a store could alias them).
  const bool rest = O->NOTETYP == NO_REST;
  const int16_t length = rest ? O->RESTLENGTH : O->NOTELENGTH;
  const bool grace = O->GRACENOTE;
  const bool drawn = O->QDRAWOBJECTS.COUNT > 0;
  const int16_t tuplet = O->TUPLET;
  // Halving DUR while it is above 1, counting the halvings (CNT) and the odd
  // values met (DOT), leaves CNT = the position of the highest 1 bit and
  // DOT = the number of 1 bits below it; for a length of 1 or less both are 0.
  int DOT = 0;
  int CNT = 0;
  if (length > 1) {
    const auto DUR = static_cast<uint16_t>(length);
    CNT = std::bit_width(DUR) - 1;
    DOT = ones(DUR) - 1;
  }
  if (grace) DOT += 4 + 16;
  r.byte(static_cast<uint8_t>(DOT));  // at most 14 + 20
  int FLAGS = drawn ? 64 : 0;
  if (tuplet > 0) FLAGS += 32;
  if (CNT > 9) fail_duration(length, rest);
  r.byte(static_cast<uint8_t>(LEN[CNT] + FLAGS));
  if (tuplet > 0) r.byte(narrow_to_byte(tuplet, "tuplet number"));
  if (drawn) {
    r.suspend();
    draw(O);
    r.resume(kNoteRoom);
  }
}

BREVANE_INLINE void write_chord_part(Record& r, const TNOTEOBJECT* C) {
  // The fields are read before any byte is stored (a store could alias them).
  const bool grace = C->GRACENOTE;
  const int16_t beam = C->BEAMMODE;
  const int16_t articulation = C->ARTICULATION;
  const TNOTEARRAY& notes = C->NOTEBASE;
  const int count = notes.COUNT;
  int FLAGS = 0;
  if (grace) FLAGS += 4;
  if (beam > 0) FLAGS += 1;
  if (articulation > 0) FLAGS += 8;
  r.byte(static_cast<uint8_t>(FLAGS));
  if (FLAGS & 1) r.byte(narrow_to_byte(beam, "beam code"));
  if (FLAGS & 4) {
    r.byte(1);
    r.byte(0);
  }
  if (FLAGS & 8) {
    r.byte(0);
    r.byte(narrow_to_byte(articulation, "articulation code"));
  }
  if (count == 0) {  // the empty chord "[]": one note, pitch 0, accidental 0
    r.uinteger(1);
    r.byte(0);
    r.byte(0);
    return;
  }
  if (count < 0 || count > 8) fail_chord_size(count);
  r.uinteger(static_cast<int16_t>(count));
  for (int i = 0; i < count; ++i) {
    r.byte(notes.NOTE[i]);
    r.byte(notes.ACC[i]);
  }
}

BREVANE_INLINE void write_clef(Record& r, TCLEF C) {
  switch (C) {
    case SOPRAN:
      r.byte(88);
      return;
    case TENOR:
      r.byte(89);
      return;
    case BASS:
      r.byte(90);
      return;
  }
  fail_clef(C);
}

}  // namespace

void WriteCapella::WRITEBASICDURATIONALOBJ(const TNOTEOBJECT* O) {
  Record r(*out_, kNoteRoom);
  write_durational(r, O, [this](const TNOTEOBJECT* o) { WRITEDRAWOBJARRAY(o); });
}

void WriteCapella::WRITEREST(const TNOTEOBJECT* R) {
  Record r(*out_, kNoteRoom);
  write_durational(r, R, [this](const TNOTEOBJECT* o) { WRITEDRAWOBJARRAY(o); });
  r.byte(0);
}

void WriteCapella::WRITECHORD(const TNOTEOBJECT* C) {
  Record r(*out_, kNoteRoom);
  write_durational(r, C, [this](const TNOTEOBJECT* o) { WRITEDRAWOBJARRAY(o); });
  write_chord_part(r, C);
}

void WriteCapella::WRITEMETER(int16_t NUM, int16_t D, bool ALLABREVE) {
  Record r(*out_, kNoteRoom);
  write_meter(r, NUM, D, ALLABREVE);
}

void WriteCapella::WRITEBAR(TBAR B) { WRITEBYTE(B); }

void WriteCapella::WRITEKEY(int16_t K) { WRITEBYTE(narrow_to_byte(K, "key signature")); }

void WriteCapella::WRITECLEF(TCLEF C) {
  Record r(*out_, kNoteRoom);
  write_clef(r, C);
}

void WriteCapella::WRITENOTEOBJECT(const TNOTEOBJECT* O) {
  Record r(*out_, kNoteRoom);
  r.byte(O->NOTETYP);
  r.byte(0);
  auto draw = [this](const TNOTEOBJECT* o) { WRITEDRAWOBJARRAY(o); };
  switch (O->NOTETYP) {
    case NO_REST:
      write_durational(r, O, draw);
      r.byte(0);
      return;
    case NO_CHORD:
      write_durational(r, O, draw);
      write_chord_part(r, O);
      return;
    case NO_CLEF:
      r.byte(0);
      write_clef(r, O->CLEF);
      return;
    case NO_KEY:
      r.byte(0);
      r.byte(narrow_to_byte(O->KEY, "key signature"));
      return;
    case NO_METER:
      r.byte(0);
      write_meter(r, O->MULT, O->QUOT, O->ALLABREVE);
      return;
    case NO_BAR:
      r.byte(0);
      r.byte(O->BAR);
      return;
    case NO_SLUR:
      break;
  }
  // No reader creates a slur note object (or any other kind): reaching this
  // is a fault.  The two head bytes are already written.
  fail_kind(O->NOTETYP);
}

}  // namespace brevane
