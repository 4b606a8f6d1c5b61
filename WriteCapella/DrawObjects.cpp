// The font table (a font record at a font's first use in the file,
// a one-byte reference afterwards) and the drawing objects of a rest or chord.
#include <string>

#include "../ScoreData/Failure.h"
#include "WriteCapella.h"

namespace brevane {

namespace {

struct FontProperties {
  uint16_t size;
  std::string_view name;
  int16_t typ;  // character set
};

// Indexed by TFONT, FIRSTFONT to LASTFONT.
constexpr FontProperties kFonts[LASTFONT + 1] = {
    {12000, "Times New Roman", 0},  // FIRSTFONT
    {8000, "Times New Roman", 0},   // TIMES_08
    {10000, "Times New Roman", 0},  // TIMES_10
    {12000, "Times New Roman", 0},  // TIMES_12
    {6000, "Arial", 0},             // ARIAL_06
    {8000, "Arial", 0},             // ARIAL_08
    {10000, "Arial", 0},            // ARIAL_10
    {12000, "Arial", 0},            // ARIAL_12
    {12000, "capella3", 2},         // CAPELLA_12
    {12000, "Times New Roman", 0},  // LASTFONT
};

constexpr uint16_t kDrawObjectWord = 57344;  // 0xE000

}  // namespace

// A font: its record at its first use in the file, a reference afterwards.
void WriteCapella::write_logfont(Record& r, TFONT FONTINDEX) {
  if (FONTINDEX > LASTFONT) fail("cannot write font " + std::to_string(FONTINDEX));
  int16_t& used = score_.FONTINDEXUSED[FONTINDEX];
  if (used > 0) {
    r.byte(narrow_to_byte(used, "font number"));
    return;
  }
  score_.FONTCOUNT = checked_int16(score_.FONTCOUNT + 1, "number of fonts");
  used = score_.FONTCOUNT;
  const FontProperties& f = kFonts[FONTINDEX];
  score_.FONTTYP = f.typ;

  r.byte(0);  // a font record follows
  r.word(f.size);
  for (int i = 0; i < 7; ++i) r.word(0);  // height high half; width, escapement, orientation
  r.word(400);                            // weight
  r.word(0);
  r.word(0);  // italic, underline
  r.byte(0);  // strike-out
  r.byte(narrow_to_byte(score_.FONTTYP, "character set"));
  r.word(515);  // output precision 3, clip precision 2
  r.word(512);  // quality 0, pitch and family 2
  r.byte(0);
  r.string(f.name);  // at most 15 bytes
}

void WriteCapella::WRITELOGFONT(TFONT FONTINDEX) {
  Record r(*out_, kFontRoom);
  write_logfont(r, FONTINDEX);
}

namespace {

// The eight bytes every drawing-object record begins with.
BREVANE_INLINE void draw_object_head(Record& r, TYPDRAWOBJECT kind, uint16_t word) {
  r.byte(kind);
  r.byte(0);
  r.byte(0);
  r.byte(0);
  r.byte(62);
  r.integer(0);
  r.word(word);
}

}  // namespace

void WriteCapella::WRITESLUROBJ(int16_t N) {
  const int32_t word = kDrawObjectWord + N;
  if (word > 65535) fail("slur over " + std::to_string(N) + " notes");
  Record r(*out_, 32);
  draw_object_head(r, T_SLUROBJ, static_cast<uint16_t>(word));
  if (N < 3) {
    r.point(20, -80);
    r.point(40, -95);
    r.point(-20, -95);
    r.point(0, -80);
  } else {
    r.point(32, -80);
    r.point(80, -120);
    r.point(-32, -120);
    r.point(0, -80);
  }
  r.byte(0);
  r.byte(0);
  r.byte(6);
  r.byte(0);
  r.byte(100);
}

void WriteCapella::WRITEVOLTAOBJ(int16_t N) {
  Record r(*out_, 32);
  draw_object_head(r, T_VOLTAOBJ, kDrawObjectWord);
  r.integer(-50);
  r.integer(150);
  r.integer(-144);
  r.byte(0);
  r.byte(1);
  const int32_t both = 17 * (N % 16);  // N mod 16 in both halves; truncating mod
  if (both < 0) fail("repeat ending " + std::to_string(N) + " is negative");
  r.byte(static_cast<uint8_t>(both));
}

void WriteCapella::WRITESIMPLETEXTOBJ(std::string_view TXT, TFONT FONTINDEX, int16_t ALIGN, int16_t DX,
                                      int16_t DY) {
  // Head, position and alignment (15), a font met before (1), the text.
  Record r(*out_, 15 + 1 + kMaxStringLength + 3);
  draw_object_head(r, T_SIMPLETEXTOBJ, kDrawObjectWord);
  r.point(DX, DY, "text position");
  r.byte(narrow_to_byte(ALIGN, "text alignment"));
  put_font(r, FONTINDEX, kMaxStringLength + 3);
  r.string(TXT);
}

void WriteCapella::WRITEBRACKETOBJ(int16_t N) {
  const int32_t word = kDrawObjectWord + N - 1;
  if (word > 65535) fail("tuplet bracket over " + std::to_string(N) + " notes");
  Record r(*out_, 32);
  draw_object_head(r, T_BRACKETOBJ, static_cast<uint16_t>(word));
  r.point(-5, -150);
  r.point(0, -150);
  r.byte(0);
  r.byte(1);
  r.byte(0);
  r.byte(narrow_to_byte(N, "tuplet bracket number"));
}

void WriteCapella::WRITEDRAWOBJARRAY(const TNOTEOBJECT* O) {
  const int16_t count = O->QDRAWOBJECTS.COUNT;
  if (count > 255) fail("more than 255 drawing objects on one note");
  WRITEBYTE(narrow_to_byte(count, "number of drawing objects"));
  for (const TDRAWOBJECT* d = O->QDRAWOBJECTS.HEAD; d != nullptr; d = d->NEXT) {
    switch (d->TYP) {
      case T_SLUROBJ:
        WRITESLUROBJ(d->NNOTES);
        break;
      case T_VOLTAOBJ:
        WRITEVOLTAOBJ(d->VOLTANUMBER);
        break;
      case T_SIMPLETEXTOBJ:
        WRITESIMPLETEXTOBJ(d->STSTRING, d->STFONTINDEX, d->STALIGN, d->STDX, d->STDY);
        break;
      case T_BRACKETOBJ:
        WRITEBRACKETOBJ(d->BNUMBER);
        break;
      default:
        fail("cannot write a drawing object of kind " + std::to_string(d->TYP));
    }
  }
}

}  // namespace brevane
