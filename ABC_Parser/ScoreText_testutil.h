// Test helpers for the reader: run it over a text and render the score tree
// it built as compact text, one token per note object.
//
// Tokens:
//   N<heads>/<len>   chord; heads are pitch numbers joined by ",", each with
//                    "@<alteration>" when that is not 16; "g" instead of "N"
//                    for a grace chord; then ".<articulation>" and
//                    "b<beam mode>" when not 0
//   z<len>           rest
//   |  ||  |]  :|  |:  ::   bar lines (single, double, end, repeat end,
//                    repeat start, repeat end and start)
//   clef<n> key<n> M<mult>/<quot> (with "C" for alla breve)
//   t<code>          appended to a rest or chord with a tuplet code
//   [...]            the drawing objects of the token, in list order:
//                    slur<n>, volta<n>, br<n>, "text"/font,align,dx,dy
// A system renders as "S<tempo>b<beam mode>", each staff as
// "T<top distance> <mult>/<quot>[C]:" followed by its tokens.
#pragma once

#include <string>

#include "ABC_Parser/ABC_Parser.h"
#include "ABC_Parser/ReaderFixture.h"
#include "ScoreData/ByteSink.h"
#include "ScoreData/ScoreData.h"

namespace brevane::testutil {

inline std::string draw_token(const TDRAWOBJECT& d) {
  using std::to_string;
  switch (d.TYP) {
    case T_SLUROBJ: return "slur" + to_string(d.NNOTES);
    case T_VOLTAOBJ: return "volta" + to_string(d.VOLTANUMBER);
    case T_BRACKETOBJ: return "br" + to_string(d.BNUMBER);
    case T_SIMPLETEXTOBJ:
      return "\"" + d.STSTRING + "\"/" + to_string(d.STFONTINDEX) + "," + to_string(d.STALIGN) + "," +
             to_string(d.STDX) + "," + to_string(d.STDY);
    default: return "draw" + to_string(d.TYP);
  }
}

inline std::string note_token(const TNOTEOBJECT& o) {
  using std::to_string;
  std::string s;
  switch (o.NOTETYP) {
    case NO_REST: s = "z" + to_string(o.RESTLENGTH); break;
    case NO_CHORD:
      s = o.GRACENOTE ? "g" : "N";
      for (int i = 0; i < o.NOTEBASE.COUNT && i < 8; ++i) {
        if (i > 0) s += ",";
        s += to_string(static_cast<int8_t>(o.NOTEBASE.NOTE[i]));
        if (o.NOTEBASE.ACC[i] != 16) s += "@" + to_string(o.NOTEBASE.ACC[i]);
      }
      s += "/" + to_string(o.NOTELENGTH);
      if (o.ARTICULATION != 0) s += "." + to_string(o.ARTICULATION);
      if (o.BEAMMODE != 0) s += "b" + to_string(o.BEAMMODE);
      break;
    case NO_BAR: {
      static const char* const bars[] = {"|", "||", "|]", ":|", "|:", "::"};
      s = o.BAR <= BAR_REPENDSTART ? bars[o.BAR] : "bar?";
      break;
    }
    case NO_CLEF: s = "clef" + to_string(o.CLEF); break;
    case NO_KEY: s = "key" + to_string(o.KEY); break;
    case NO_METER: s = "M" + to_string(o.MULT) + "/" + to_string(o.QUOT) + (o.ALLABREVE ? "C" : ""); break;
    default: s = "obj" + to_string(o.NOTETYP); break;
  }
  if ((o.NOTETYP == NO_REST || o.NOTETYP == NO_CHORD) && o.TUPLET != 0) s += "t" + to_string(o.TUPLET);
  if (o.QDRAWOBJECTS.HEAD != nullptr) {
    s += "[";
    int n = 0;
    for (const TDRAWOBJECT* d = o.QDRAWOBJECTS.HEAD; d != nullptr; d = d->NEXT, ++n) {
      if (n > 0) s += " ";
      s += draw_token(*d);
    }
    if (n != o.QDRAWOBJECTS.COUNT) s += " !count" + to_string(o.QDRAWOBJECTS.COUNT);
    s += "]";
  }
  return s;
}

// The note objects of one voice, joined by blanks.
inline std::string voice_text(const TVOICE& v) {
  std::string s;
  const TNOTEOBJECT* o = v.QNOTEOBJECT.HEAD;
  for (int i = 0; i < v.QNOTEOBJECT.COUNT; ++i, o = o->NEXT) {
    if (i > 0) s += " ";
    s += note_token(*o);
  }
  return s;
}

// The whole score, one line per system.
inline std::string score_text(const ScoreData& score) {
  using std::to_string;
  std::string s;
  const TSYSTEM* sys = score.VSCORE.QSYSTEM.HEAD;
  for (int i = 0; i < score.VSCORE.QSYSTEM.COUNT; ++i, sys = sys->NEXT) {
    if (i > 0) s += "\n";
    s += "S" + to_string(sys->TEMPO) + "b" + to_string(sys->BEAMMODE);
    const TSTAVE* st = sys->QSTAVE.HEAD;
    for (int j = 0; j < sys->QSTAVE.COUNT; ++j, st = st->NEXT) {
      s += " T" + to_string(st->TOPDIST) + " " + to_string(st->MULT) + "/" + to_string(st->QUOT) +
           (st->ALLABREVE ? "C" : "") + ":";
      const TVOICE* v = st->QVOICE.HEAD;
      for (int k = 0; k < st->QVOICE.COUNT; ++k, v = v->NEXT) s += " " + voice_text(*v);
    }
  }
  return s;
}

// Runs the reader over the whole input of `r`, as the program does.
inline void parse(Reader& r) {
  r.p.PARSE_ABCMUSIC();
  r.p.CLOSEABCFILE();
}

}  // namespace brevane::testutil
