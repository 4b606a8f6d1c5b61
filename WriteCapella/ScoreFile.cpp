// The whole score file: header, the fixed score layout and score
// settings blocks, every system with its staves, voices and note objects, and
// the tail.
#include <string>

#include "../ScoreData/Failure.h"
#include "WriteCapella.h"

namespace brevane {

namespace {

// Calls `write` for the first COUNT nodes from HEAD along NEXT.  The NEXT of
// the last node is not read, and no NEXT is tested for nil.
template <typename T, typename F>
void for_each_counted(const TQUEUE<T>& q, F write) {
  const T* node = q.HEAD;
  for (int16_t n = q.COUNT; n > 0; --n) {
    write(node);
    if (n > 1) node = node->NEXT;
  }
}

}  // namespace

void WriteCapella::ClosedSink::overflow(size_t) { fail("the score file is not open"); }
void WriteCapella::ClosedSink::write_through(const char*, size_t) { fail("the score file is not open"); }

WriteCapella::WriteCapella(ScoreData& score) : score_(score) {
  for (int16_t& n : score_.FONTINDEXUSED) n = 0;
  score_.FONTCOUNT = 0;
  score_.FONTTYP = 0;
}

void WriteCapella::OPENCAPELLAFILE(ByteSink& out) { out_ = &out; }

void WriteCapella::CLOSECAPELLAFILE() {
  ByteSink* out = out_;
  out_ = &closed_;
  out->flush();
}

void WriteCapella::WRITESCORE() {
  out_->write("cap3-v:a", 8);
  WRITESTRING("Brevane V0.1");
  WRITESTRING("");
  WRITESTRING("Generated with Brevane Converter");
  WRITEUNSIGNED(75);
  WRITEUNSIGNED(16);
  WRITEBYTE(1);
  WRITESCORELAYOUT();

  // Score settings.
  static constexpr char kSettings[] = {49, 29, '\x94', 55, 0, 0, 0, 0, 2, 0, 1, 0, 16};
  out_->write(kSettings, sizeof kSettings);
  WRITEBOOL(false);
  WRITEBYTE(0);
  WRITEBYTE(2);
  WRITEBYTE(7);
  WRITELOGFONT(TIMES_10);
  WRITEUNSIGNED(1);
  for (int i = 0; i < 4; ++i) WRITEUNSIGNED(2000);

  WRITEUNSIGNED(score_.VSCORE.QSYSTEM.COUNT);
  for_each_counted(score_.VSCORE.QSYSTEM, [this](const TSYSTEM* s) { WRITESYSTEM(s); });
  WRITEWORD(0);
  WRITEWORD(0);
}

void WriteCapella::WRITESCORELAYOUT() {
  WRITEINTEGER(120);
  WRITEINTEGER(180);
  WRITEINTEGER(4);
  WRITEINTEGER(0);
  WRITEBYTE(1);
  WRITEBYTE(0);
  WRITEBYTE(2);
  WRITEBOOL(false);
  WRITEINTEGER(3);
  WRITELOGFONT(TIMES_12);
  WRITEUNSIGNED(3);
  for (int16_t I = 1; I <= 3; ++I) WRITESTAVELAYOUT(I);
  WRITEUNSIGNED(0);
}

void WriteCapella::WRITESTAVELAYOUT(int16_t N) {
  WRITEBYTE(1);
  WRITEBYTE(2);
  WRITEBOOL(false);
  WRITEINTEGER(4);
  WRITEINTEGER(6);
  WRITEINTEGER(0);
  WRITEBYTE(3);
  WRITEBYTE(7);
  WRITEBYTE(88);
  WRITEBYTE(0);
  WRITEINTEGER(0);
  WRITEINTEGER(80);
  WRITEINTEGER(0);
  WRITESTRING("Stave " + std::to_string(N));
  for (int i = 0; i < 4; ++i) WRITESTRING("");
}

void WriteCapella::WRITESYSTEM(const TSYSTEM* S) {
  {
    Record r(*out_, 16);
    r.byte(83);  // 'S'
    r.integer(0);
    r.boolean(false);
    r.byte(255);
    r.byte(narrow_to_byte(S->BEAMMODE, "beaming mode of a system"));
    r.uinteger(S->TEMPO, "tempo");
    r.byte(0);
    r.byte(0);
    r.byte(18);
    r.uinteger(S->QSTAVE.COUNT);
  }
  for_each_counted(S->QSTAVE, [this](const TSTAVE* s) { WRITESTAVE(s); });
}

void WriteCapella::WRITESTAVE(const TSTAVE* S) {
  {
    Record r(*out_, 16);
    r.byte(86);  // 'V'
    write_meter(r, S->MULT, S->QUOT, S->ALLABREVE);
    r.byte(0);
    r.integer(S->TOPDIST, "distance above a staff");
    r.integer(0);
    r.byte(0);
    r.byte(0);
    r.integer(S->QVOICE.COUNT);  // signed, unlike every other count
  }
  for_each_counted(S->QVOICE, [this](const TVOICE* v) { WRITEVOICE(v); });
}

void WriteCapella::WRITEVOICE(const TVOICE* V) {
  {
    Record r(*out_, 8);
    r.byte(67);  // 'C'
    r.byte(10);
    r.byte(1);
    put_font(r, TIMES_12, 8);
    r.byte(0);
    r.byte(0);
    r.uinteger(V->QNOTEOBJECT.COUNT);
  }
  for_each_counted(V->QNOTEOBJECT, [this](const TNOTEOBJECT* o) { WRITENOTEOBJECT(o); });
}

}  // namespace brevane
