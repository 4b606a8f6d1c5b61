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

void WriteCapella::WRITELOGFONT(TFONT FONTINDEX) {
  if (FONTINDEX > LASTFONT) fail("cannot write font " + std::to_string(FONTINDEX));
  int16_t& used = score_.FONTINDEXUSED[FONTINDEX];
  if (used > 0) {
    WRITEBYTE(narrow_to_byte(used, "font number"));
    return;
  }
  score_.FONTCOUNT = checked_int16(score_.FONTCOUNT + 1, "number of fonts");
  used = score_.FONTCOUNT;
  const FontProperties& f = kFonts[FONTINDEX];
  score_.FONTTYP = f.typ;

  WRITEBYTE(0);  // a font record follows
  WRITEWORD(f.size);
  for (int i = 0; i < 7; ++i) WRITEWORD(0);  // height high half; width, escapement, orientation
  WRITEWORD(400);                            // weight
  WRITEWORD(0);
  WRITEWORD(0);  // italic, underline
  WRITEBYTE(0);  // strike-out
  WRITEBYTE(narrow_to_byte(score_.FONTTYP, "character set"));
  WRITEWORD(515);  // output precision 3, clip precision 2
  WRITEWORD(512);  // quality 0, pitch and family 2
  WRITEBYTE(0);
  WRITESTRING(f.name);
}

void WriteCapella::write_draw_object_head(TYPDRAWOBJECT kind, uint16_t word) {
  WRITEBYTE(kind);
  WRITEBYTE(0);
  WRITEBYTE(0);
  WRITEBYTE(0);
  WRITEBYTE(62);
  WRITEINTEGER(0);
  WRITEWORD(word);
}

void WriteCapella::WRITESLUROBJ(int16_t N) {
  const int32_t word = kDrawObjectWord + N;
  if (word > 65535) fail("slur over " + std::to_string(N) + " notes");
  write_draw_object_head(T_SLUROBJ, static_cast<uint16_t>(word));
  if (N < 3) {
    WRITEPOINT(20, -80);
    WRITEPOINT(40, -95);
    WRITEPOINT(-20, -95);
    WRITEPOINT(0, -80);
  } else {
    WRITEPOINT(32, -80);
    WRITEPOINT(80, -120);
    WRITEPOINT(-32, -120);
    WRITEPOINT(0, -80);
  }
  WRITEBYTE(0);
  WRITEBYTE(0);
  WRITEBYTE(6);
  WRITEBYTE(0);
  WRITEBYTE(100);
}

void WriteCapella::WRITEVOLTAOBJ(int16_t N) {
  write_draw_object_head(T_VOLTAOBJ, kDrawObjectWord);
  WRITEINTEGER(-50);
  WRITEINTEGER(150);
  WRITEINTEGER(-144);
  WRITEBYTE(0);
  WRITEBYTE(1);
  const int32_t both = 17 * (N % 16);  // N mod 16 in both halves; truncating mod
  if (both < 0) fail("repeat ending " + std::to_string(N) + " is negative");
  WRITEBYTE(static_cast<uint8_t>(both));
}

void WriteCapella::WRITESIMPLETEXTOBJ(std::string_view TXT, TFONT FONTINDEX, int16_t ALIGN, int16_t DX,
                                      int16_t DY) {
  write_draw_object_head(T_SIMPLETEXTOBJ, kDrawObjectWord);
  put_point(*out_, DX, DY, "text position");
  WRITEBYTE(narrow_to_byte(ALIGN, "text alignment"));
  WRITELOGFONT(FONTINDEX);
  WRITESTRING(TXT);
}

void WriteCapella::WRITEBRACKETOBJ(int16_t N) {
  const int32_t word = kDrawObjectWord + N - 1;
  if (word > 65535) fail("tuplet bracket over " + std::to_string(N) + " notes");
  write_draw_object_head(T_BRACKETOBJ, static_cast<uint16_t>(word));
  WRITEPOINT(-5, -150);
  WRITEPOINT(0, -150);
  WRITEBYTE(0);
  WRITEBYTE(1);
  WRITEBYTE(0);
  WRITEBYTE(narrow_to_byte(N, "tuplet bracket number"));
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
