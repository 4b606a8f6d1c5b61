#include "ScoreData.h"

namespace brevane {

void fail_list_full(const char* what) { fail(std::string("more than 32767 ") + what); }

void ScoreData::ADDSYSTEM() {
  PSYSTEM s = systems_.NEW();
  s->INIT();
  VSCORE.QSYSTEM.APPEND(s, "systems in the score");
  PACTSYSTEM = s;
  PACTSTAVE = nullptr;
  PACTVOICE = nullptr;
}

void ScoreData::ADDSTAVE(int16_t DIST) {
  if (PACTSYSTEM == nullptr) ADDSYSTEM();
  PSTAVE s = staves_.NEW();
  s->INIT();
  PACTSYSTEM->QSTAVE.APPEND(s, "staves in one system");
  PACTSTAVE = s;
  PACTVOICE = nullptr;
  s->TOPDIST = DIST;
}

void ScoreData::ADDVOICE() {
  if (PACTSTAVE == nullptr) ADDSTAVE(0);
  PVOICE v = voices_.NEW();
  v->INIT();
  PACTSTAVE->QVOICE.APPEND(v, "voices in one staff");
  PACTVOICE = v;
}

void ScoreData::ADDREST(int16_t LEN) {
  ADDNOTEOBJECT();
  PACTNOTEOBJECT->NOTETYP = NO_REST;
  PACTNOTEOBJECT->RESTLENGTH = LEN;
  PACTNOTEOBJECT->GRACENOTE = false;
}

void ScoreData::ADDMETER(int16_t M, int16_t Q, bool AB) {
  ADDNOTEOBJECT();
  PACTNOTEOBJECT->NOTETYP = NO_METER;
  PACTNOTEOBJECT->MULT = M;
  PACTNOTEOBJECT->QUOT = Q;
  PACTNOTEOBJECT->ALLABREVE = AB;
}

void ScoreData::ADDKEY(int16_t KEY) {
  ADDNOTEOBJECT();
  PACTNOTEOBJECT->NOTETYP = NO_KEY;
  PACTNOTEOBJECT->KEY = KEY;
}

void ScoreData::ADDCLEF(TCLEF CLEF) {
  ADDNOTEOBJECT();
  PACTNOTEOBJECT->NOTETYP = NO_CLEF;
  PACTNOTEOBJECT->CLEF = CLEF;
}

void ScoreData::ADDDRAWOBJECT(TYPDRAWOBJECT TYP) {
  PDRAWOBJECT d = drawobjects_.NEW();
  d->NEXT = nullptr;
  d->TYP = TYP;
  PACTDRAWOBJECT = d;
  QTEMPDRAWOBJECTS.APPEND(d, "texts, slurs and brackets waiting for a note");
}

void ScoreData::APPLYDRAWOBJECTS(PNOTEOBJECT O) {
  if (QTEMPDRAWOBJECTS.COUNT <= 0 || O == nullptr) return;
  O->QDRAWOBJECTS = QTEMPDRAWOBJECTS;  // the nodes change owner, nothing is copied
  QTEMPDRAWOBJECTS.INIT();
}

size_t ScoreData::tree_bytes() const {
  size_t n = arena_.used();
  auto texts = [&n](const TQUEUE<TDRAWOBJECT>& q) {
    for (const TDRAWOBJECT* d = q.HEAD; d != nullptr; d = d->NEXT)
      if (d->STSTRING.capacity() > std::string().capacity()) n += d->STSTRING.capacity() + 1;
  };
  texts(QTEMPDRAWOBJECTS);
  for (const TSYSTEM* s = VSCORE.QSYSTEM.HEAD; s != nullptr; s = s->NEXT)
    for (const TSTAVE* t = s->QSTAVE.HEAD; t != nullptr; t = t->NEXT)
      for (const TVOICE* v = t->QVOICE.HEAD; v != nullptr; v = v->NEXT)
        for (const TNOTEOBJECT* o = v->QNOTEOBJECT.HEAD; o != nullptr; o = o->NEXT) texts(o->QDRAWOBJECTS);
  return n;
}

}  // namespace brevane
