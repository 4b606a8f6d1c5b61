#include "ScoreData/ScoreData.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(ScoreData, NoteObjectOnEmptyTreeCreatesEveryParent) {
  ScoreData s;
  s.ADDREST(64);
  ASSERT_EQ(s.VSCORE.QSYSTEM.COUNT, 1);
  ASSERT_EQ(s.PACTSYSTEM->QSTAVE.COUNT, 1);
  EXPECT_EQ(s.PACTSTAVE->TOPDIST, 0);
  ASSERT_EQ(s.PACTSTAVE->QVOICE.COUNT, 1);
  ASSERT_EQ(s.PACTVOICE->QNOTEOBJECT.COUNT, 1);
  EXPECT_EQ(s.PACTVOICE->QNOTEOBJECT.HEAD, s.PACTNOTEOBJECT);
  EXPECT_EQ(s.PACTNOTEOBJECT->NOTETYP, NO_REST);
  EXPECT_EQ(s.PACTNOTEOBJECT->RESTLENGTH, 64);
  EXPECT_FALSE(s.PACTNOTEOBJECT->GRACENOTE);
  EXPECT_EQ(s.PACTSYSTEM->TEMPO, 120);
  EXPECT_EQ(s.PACTSYSTEM->BEAMMODE, 2);
}

TEST(ScoreData, NewSystemForgetsStaffAndVoiceButNotLastNote) {
  ScoreData s;
  s.ADDKEY(9);
  PNOTEOBJECT last = s.PACTNOTEOBJECT;
  s.ADDSYSTEM();
  EXPECT_EQ(s.PACTSTAVE, nullptr);
  EXPECT_EQ(s.PACTVOICE, nullptr);
  EXPECT_EQ(s.PACTNOTEOBJECT, last);
  EXPECT_EQ(s.VSCORE.QSYSTEM.COUNT, 2);
  EXPECT_EQ(s.VSCORE.QSYSTEM.HEAD->NEXT, s.PACTSYSTEM);
}

TEST(ScoreData, StaffAddedAfterSystemReceivesTheVoice) {
  ScoreData s;
  s.ADDSYSTEM();
  s.ADDSTAVE(12);
  s.ADDCLEF(SOPRAN);
  EXPECT_EQ(s.PACTSYSTEM->QSTAVE.COUNT, 1);
  EXPECT_EQ(s.PACTSTAVE->TOPDIST, 12);
  EXPECT_EQ(s.PACTSTAVE->QVOICE.COUNT, 1);
}

TEST(ScoreData, SignsStoreTheirFields) {
  ScoreData s;
  s.ADDBAR(BAR_REPEND);
  EXPECT_EQ(s.PACTNOTEOBJECT->NOTETYP, NO_BAR);
  EXPECT_EQ(s.PACTNOTEOBJECT->BAR, BAR_REPEND);
  s.ADDMETER(6, 8, false);
  EXPECT_EQ(s.PACTNOTEOBJECT->NOTETYP, NO_METER);
  EXPECT_EQ(s.PACTNOTEOBJECT->MULT, 6);
  EXPECT_EQ(s.PACTNOTEOBJECT->QUOT, 8);
  s.ADDCLEF(BASS);
  EXPECT_EQ(s.PACTNOTEOBJECT->CLEF, BASS);
  EXPECT_EQ(s.PACTVOICE->QNOTEOBJECT.COUNT, 3);
}

TEST(ScoreData, ChordTakesACopyOfTheArray) {
  ScoreData s;
  TNOTEARRAY a;
  a.COUNT = 3;
  for (int i = 0; i < 8; ++i) {
    a.NOTE[i] = static_cast<uint8_t>(i + 1);
    a.ACC[i] = static_cast<uint8_t>(16 + i);
  }
  s.ADDCHORD(a, 96, true);
  a.NOTE[0] = 99;
  const TNOTEOBJECT& c = *s.PACTNOTEOBJECT;
  EXPECT_EQ(c.NOTETYP, NO_CHORD);
  EXPECT_EQ(c.NOTEBASE.COUNT, 3);
  EXPECT_EQ(c.NOTEBASE.NOTE[0], 1);
  EXPECT_EQ(c.NOTEBASE.NOTE[7], 8);
  EXPECT_EQ(c.NOTEBASE.ACC[7], 23);
  EXPECT_EQ(c.NOTELENGTH, 96);
  EXPECT_TRUE(c.GRACENOTE);
  EXPECT_EQ(c.BEAMMODE, 0);
  EXPECT_EQ(c.ARTICULATION, 0);
  EXPECT_EQ(c.NOTEGRACING, 0u);
}

TEST(ScoreData, PendingDrawObjectsGoToTheNextNoteAndReplaceItsList) {
  ScoreData s;
  s.ADDBAR(BAR_SINGLE);
  PNOTEOBJECT bar = s.PACTNOTEOBJECT;
  s.ADDDRAWOBJECT(T_SLUROBJ);
  PDRAWOBJECT first = s.PACTDRAWOBJECT;
  s.ADDDRAWOBJECT(T_VOLTAOBJ);
  PDRAWOBJECT second = s.PACTDRAWOBJECT;
  EXPECT_EQ(bar->QDRAWOBJECTS.COUNT, 0);  // a bar gets nothing by itself
  s.ADDREST(32);
  s.APPLYDRAWOBJECTS(s.PACTNOTEOBJECT);
  PNOTEOBJECT rest = s.PACTNOTEOBJECT;
  EXPECT_EQ(rest->QDRAWOBJECTS.COUNT, 2);
  EXPECT_EQ(rest->QDRAWOBJECTS.HEAD, first);
  EXPECT_EQ(first->NEXT, second);
  EXPECT_EQ(rest->QDRAWOBJECTS.TAIL, second);
  EXPECT_EQ(s.QTEMPDRAWOBJECTS.COUNT, 0);
  EXPECT_EQ(s.QTEMPDRAWOBJECTS.HEAD, nullptr);

  // Nothing pending: the list stays.
  s.APPLYDRAWOBJECTS(rest);
  EXPECT_EQ(rest->QDRAWOBJECTS.COUNT, 2);

  // Something new pending: it replaces the list, not merged.
  s.ADDDRAWOBJECT(T_BRACKETOBJ);
  PDRAWOBJECT third = s.PACTDRAWOBJECT;
  s.APPLYDRAWOBJECTS(rest);
  EXPECT_EQ(rest->QDRAWOBJECTS.COUNT, 1);
  EXPECT_EQ(rest->QDRAWOBJECTS.HEAD, third);
}

TEST(ScoreData, The32768thNodeOfOneListAborts) {
  ScoreData s;
  for (int i = 0; i < 32767; ++i) s.ADDSYSTEM();
  EXPECT_EQ(s.VSCORE.QSYSTEM.COUNT, 32767);
  try {
    s.ADDSYSTEM();
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "more than 32767 systems in the score");
    EXPECT_FALSE(e.has_position());
  }
}

TEST(Failure, CheckedHelpersRaiseWithAReason) {
  EXPECT_EQ(checked_int16(32767), 32767);
  EXPECT_EQ(checked_int16(-32768), -32768);
  try {
    checked_int16(40000);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "number 40000 does not fit in 16 bits");
  }
  EXPECT_THROW(checked_byte(256, "key"), ConversionError);
  EXPECT_THROW(checked_byte(-1, "key"), ConversionError);
  EXPECT_EQ(checked_byte(255, "key"), 255);
  EXPECT_EQ(checked_word(65535, "word"), 65535);
  EXPECT_THROW(checked_word(65536, "word"), ConversionError);
  EXPECT_THROW(checked_div(1, 0, "a meter"), ConversionError);
  EXPECT_EQ(checked_div(-7, 2, "x"), -3);  // truncates toward zero
  EXPECT_EQ(keep_low_byte(-7), 249);
}

}  // namespace
}  // namespace brevane
