// Font records and references, the four drawing-object records and
// the drawing object array.
#include <gtest/gtest.h>

#include <string>

#include "WriteCapella/TestHelpers.h"

namespace brevane {
namespace {

using testing::norm;
using testing::reason_of;
using testing::Writer;

const std::string kSlurLow1 = "09 00 00 00 3E 00 01 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64";
const std::string kBracket3 = "0D 00 00 00 3E 00 02 E0 FB 80 6A FF 00 80 6A FF 00 01 00 03";

// The font record of TIMES_12 (46 bytes), the first font of every file.
const std::string kTimes12Record = norm(R"(
  00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 00 03 02 00 02 00
  0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E)");

TEST(FontTable, FirstUseWritesTheRecordLaterUsesTheNumber) {
  Writer t;
  t.w.WRITELOGFONT(TIMES_12);
  EXPECT_EQ(t.bytes(), kTimes12Record);
  EXPECT_EQ(t.sink.size(), 46u);
  EXPECT_EQ(t.score.FONTINDEXUSED[TIMES_12], 1);
  EXPECT_EQ(t.score.FONTCOUNT, 1);
  t.sink.take();
  t.w.WRITELOGFONT(TIMES_12);
  EXPECT_EQ(t.bytes(), "01");
  EXPECT_EQ(t.score.FONTCOUNT, 1);
}

TEST(FontTable, FontsAreNumberedInTheOrderOfFirstUse) {
  Writer t;
  t.w.WRITELOGFONT(ARIAL_06);
  t.w.WRITELOGFONT(TIMES_08);
  t.sink.take();
  t.w.WRITELOGFONT(TIMES_08);
  t.w.WRITELOGFONT(ARIAL_06);
  EXPECT_EQ(t.bytes(), "02 01");
  EXPECT_EQ(t.score.FONTCOUNT, 2);
}

TEST(FontTable, SizeNameAndCharacterSetOfEachFont) {
  // Size word, character set byte and face name, by TFONT.
  struct Case {
    TFONT font;
    const char* size;
    const char* typ;
    const char* name;
  } cases[] = {
      {FIRSTFONT, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {TIMES_08, "40 1F", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {TIMES_10, "10 27", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {TIMES_12, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {ARIAL_06, "70 17", "00", "05 41 72 69 61 6C"},
      {ARIAL_08, "40 1F", "00", "05 41 72 69 61 6C"},
      {ARIAL_10, "10 27", "00", "05 41 72 69 61 6C"},
      {ARIAL_12, "E0 2E", "00", "05 41 72 69 61 6C"},
      {CAPELLA_12, "E0 2E", "02", "08 63 61 70 65 6C 6C 61 33"},
      {LASTFONT, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
  };
  for (const Case& c : cases) {
    Writer t;
    t.w.WRITELOGFONT(c.font);
    EXPECT_EQ(t.bytes(), std::string("00 ") + c.size +
                             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 " + c.typ +
                             " 03 02 00 02 00 " + c.name)
        << "font " << int(c.font);
    EXPECT_EQ(t.score.FONTTYP, c.font == CAPELLA_12 ? 2 : 0);
  }
}

TEST(FontTable, TheWriterStartsWithAnEmptyTable) {
  ScoreData score;
  score.FONTINDEXUSED[TIMES_12] = 7;
  score.FONTCOUNT = 7;
  WriteCapella w(score);
  EXPECT_EQ(score.FONTINDEXUSED[TIMES_12], 0);
  EXPECT_EQ(score.FONTCOUNT, 0);
}

TEST(SlurRecord, LowShapeUpToTwoNotes) {
  Writer t;
  t.w.WRITESLUROBJ(1);
  EXPECT_EQ(t.bytes(), kSlurLow1);
  EXPECT_EQ(t.sink.size(), 21u);
  t.sink.take();
  t.w.WRITESLUROBJ(2);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 02 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, HighShapeFromThreeNotes) {
  Writer t;
  t.w.WRITESLUROBJ(3);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 03 E0 20 B0 50 88 E0 88 00 B0 00 00 06 00 64");
  t.sink.take();
  t.w.WRITESLUROBJ(8191);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 FF FF 20 B0 50 88 E0 88 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, ZeroAndMinusOneNotesKeepTheLowShape) {
  Writer t;
  t.w.WRITESLUROBJ(0);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 00 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
  t.sink.take();
  t.w.WRITESLUROBJ(-1);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 FF DF 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, MoreThan8191NotesFailsBeforeTheRecord) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITESLUROBJ(8192); }), "slur over 8192 notes");
  EXPECT_EQ(reason_of([&] { t.w.WRITESLUROBJ(9000); }), "slur over 9000 notes");
  EXPECT_EQ(t.sink.size(), 0u);
}

TEST(VoltaRecord, NumberModSixteenInBothHalvesOfTheLastByte) {
  const std::string body = "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 ";
  struct Case {
    int16_t n;
    const char* last;
  } cases[] = {{1, "11"}, {2, "22"}, {15, "FF"}, {16, "00"}, {17, "11"}, {0, "00"}, {-16, "00"}};
  for (const Case& c : cases) {
    Writer t;
    t.w.WRITEVOLTAOBJ(c.n);
    EXPECT_EQ(t.bytes(), body + c.last) << "volta " << c.n;
    EXPECT_EQ(t.sink.size(), 18u);
  }
}

TEST(VoltaRecord, NegativeNumberFailsBeforeTheLastByte) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITEVOLTAOBJ(-3); }), "repeat ending -3 is negative");
  EXPECT_EQ(t.bytes(), "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01");
}

TEST(BracketRecord, TupletOfThree) {
  Writer t;
  t.w.WRITEBRACKETOBJ(3);
  EXPECT_EQ(t.bytes(), kBracket3);
  EXPECT_EQ(t.sink.size(), 20u);
}

TEST(BracketRecord, NumberEntersTheWordAndTheLastByte) {
  Writer t;
  t.w.WRITEBRACKETOBJ(0);
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FF DF FB 80 6A FF 00 80 6A FF 00 01 00 00");
  t.sink.take();
  t.w.WRITEBRACKETOBJ(255);
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FE E0 FB 80 6A FF 00 80 6A FF 00 01 00 FF");
}

TEST(BracketRecord, NumberOutsideAByteFailsAtTheLastByte) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITEBRACKETOBJ(256); }), "tuplet bracket number 256 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FF E0 FB 80 6A FF 00 80 6A FF 00 01 00");
  t.sink.take();
  EXPECT_EQ(reason_of([&] { t.w.WRITEBRACKETOBJ(-1); }), "tuplet bracket number -1 is negative");
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FE DF FB 80 6A FF 00 80 6A FF 00 01 00");
}

TEST(BracketRecord, NumberAbove8192FailsBeforeTheRecord) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITEBRACKETOBJ(8193); }), "tuplet bracket over 8193 notes");
  EXPECT_EQ(t.sink.size(), 0u);
}

TEST(TextRecord, FirstUseOfAFontWritesItsRecordThenItsNumber) {
  Writer t;
  t.w.WRITELOGFONT(TIMES_12);  // fonts 1 and 2, as the score file defines them
  t.w.WRITELOGFONT(TIMES_10);
  t.sink.take();
  t.w.WRITESIMPLETEXTOBJ("Hi", ARIAL_12, 1, 1100, -450);
  EXPECT_EQ(t.bytes(), norm(R"(
    03 00 00 00 3E 00 00 E0  80 4C 04 80 3E FE  01
    00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 00 03 02 00 02 00  05 41 72 69 61 6C
    02 48 69)"));
  EXPECT_EQ(t.score.FONTINDEXUSED[ARIAL_12], 3);
  t.sink.take();
  t.w.WRITESIMPLETEXTOBJ("Hi", ARIAL_12, 1, 1100, -450);
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 80 4C 04 80 3E FE 01 03 02 48 69");
}

TEST(TextRecord, Capella12FontRecord) {
  Writer t;
  t.w.WRITESIMPLETEXTOBJ("", CAPELLA_12, 0, 0, 0);
  EXPECT_EQ(t.bytes(), norm(R"(
    03 00 00 00 3E 00 00 E0  00 00  00
    00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 02 03 02 00 02 00
    08 63 61 70 65 6C 6C 61 33
    00)"));
}

TEST(TextRecord, AlignmentOutsideAByteFailsAfterThePoint) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITESIMPLETEXTOBJ("x", TIMES_12, 256, 5, -5); }),
            "text alignment 256 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 05 FB");
}

TEST(TextRecord, OffsetOutsideTheCompactRangeFailsAfterThe7F) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.WRITESIMPLETEXTOBJ("x", TIMES_12, 0, 3, -32767); }),
            "text position -32767 is below -32766, the smallest the score file holds");
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 03 7F");
}

// A chord with the given drawing objects, built as the reader builds it.
struct Drawn {
  Writer t;
  PDRAWOBJECT add(TYPDRAWOBJECT typ) {
    t.score.ADDDRAWOBJECT(typ);
    return t.score.PACTDRAWOBJECT;
  }
  PNOTEOBJECT note() {
    TNOTEARRAY a;
    a.COUNT = 1;
    t.score.ADDCHORD(a, 64, false);
    t.score.APPLYDRAWOBJECTS(t.score.PACTNOTEOBJECT);
    return t.score.PACTNOTEOBJECT;
  }
};

TEST(DrawObjectArray, TieThenBracketInTheOrderAdded) {
  Drawn d;
  d.add(T_SLUROBJ)->NNOTES = 1;
  d.add(T_BRACKETOBJ)->BNUMBER = 3;
  d.t.w.WRITEDRAWOBJARRAY(d.note());
  EXPECT_EQ(d.t.bytes(), "02 " + kSlurLow1 + " " + kBracket3);
}

TEST(DrawObjectArray, EachKindTakesItsOwnField) {
  Drawn d;
  d.add(T_VOLTAOBJ)->VOLTANUMBER = 2;
  PDRAWOBJECT text = d.add(T_SIMPLETEXTOBJ);
  text->STSTRING = "Hi";
  text->STFONTINDEX = TIMES_12;
  text->STALIGN = 1;
  text->STDX = -5;
  text->STDY = 5;
  d.t.score.FONTINDEXUSED[TIMES_12] = 1;  // as after the score layout block
  d.t.w.WRITEDRAWOBJARRAY(d.note());
  EXPECT_EQ(d.t.bytes(),
            "02 0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 22 "
            "03 00 00 00 3E 00 00 E0 FB 05 01 01 02 48 69");
}

TEST(DrawObjectArray, CountByteIsTheQueueCountAndTheWalkFollowsNext) {
  Drawn d;
  d.add(T_SLUROBJ)->NNOTES = 1;
  PNOTEOBJECT o = d.note();
  o->QDRAWOBJECTS.COUNT = 3;  // the count is written as it stands
  d.t.w.WRITEDRAWOBJARRAY(o);
  EXPECT_EQ(d.t.bytes(), "03 " + kSlurLow1);
}

TEST(DrawObjectArray, MoreThan255ObjectsFailBeforeTheCount) {
  Drawn d;
  for (int i = 0; i < 256; ++i) d.add(T_SLUROBJ);
  PNOTEOBJECT o = d.note();
  EXPECT_EQ(reason_of([&] { d.t.w.WRITEDRAWOBJARRAY(o); }), "more than 255 drawing objects on one note");
  EXPECT_EQ(d.t.sink.size(), 0u);
}

TEST(DrawObjectArray, ExactlyTwoHundredFiftyFiveObjects) {
  Drawn d;
  for (int i = 0; i < 255; ++i) d.add(T_SLUROBJ)->NNOTES = 1;
  d.t.w.WRITEDRAWOBJARRAY(d.note());
  EXPECT_EQ(d.t.sink.size(), 1u + 255u * 21u);
  EXPECT_EQ(d.t.bytes().substr(0, 2), "FF");
}

TEST(DrawObjectArray, AnyOtherKindCannotBeWritten) {
  Drawn d;
  d.add(T_BRACKETOBJ)->BNUMBER = 3;
  d.add(T_LINEOBJ);
  d.add(T_SLUROBJ);
  PNOTEOBJECT o = d.note();
  EXPECT_EQ(reason_of([&] { d.t.w.WRITEDRAWOBJARRAY(o); }), "cannot write a drawing object of kind 6");
  EXPECT_EQ(d.t.bytes(), "03 " + kBracket3);
}

}  // namespace
}  // namespace brevane
