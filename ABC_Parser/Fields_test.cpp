#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

TEST(Fields, UnitNoteLength) {
  struct {
    const char* field;
    int len;
    char after;
  } cases[] = {{"L:1/4", 64, '\n'},  {"L:1/8", 32, '\n'}, {"L:1/16", 16, '\n'}, {"L:1/32", 8, '\n'},
               {"L:1/2", 128, '\n'}, {"L:1/1", 256, '\n'}, {"L:3/8", 96, '\n'}, {"L:1/3", 85, '\n'},
               {"L: 1/8", 32, '\n'}, {"L:1/ 8", 32, '\n'}, {"L:1/8 % x", 32, ' '}, {"L:127/1", 32512, '\n'}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.field);
    r->p.ACTNOTELENGTH.READ(r->p);
    EXPECT_EQ(r->p.ACTNOTELENGTH.LEN, c.len) << c.field;
    EXPECT_TRUE(r->p.ACTNOTELENGTH.CHANGED) << c.field;
    EXPECT_EQ(r->p.ACTCHAR, c.after) << c.field;
  }
}

TEST(Fields, UnitNoteLengthAborts) {
  for (const char* field : {"L:1", "L:1 /8", "L:1/0", "L:128/1", "L:1/40000"}) {
    auto r = Reader::at(field);
    EXPECT_THROW(r->p.ACTNOTELENGTH.READ(r->p), ConversionError) << field;
  }
}

TEST(Fields, Meter) {
  struct {
    const char* field;
    int mult, quot;
    bool allabreve;
    char after;
  } cases[] = {{"M:4/4", 4, 4, false, '\n'}, {"M:3/4", 3, 4, false, '\n'}, {"M:6/8", 6, 8, false, '\n'},
               {"M:C", 4, 4, false, '\n'},   {"M:C|", 2, 2, true, '|'},    {"M:none", 0, 0, false, 'o'},
               {"M:2+3/8", 2, 3, false, '/'}, {"M:3", 3, 0, false, '\n'},  {"M: 9/8", 9, 8, false, '\n'}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.field);
    r->p.ACTMETER.READ(r->p);
    const METER& m = r->p.ACTMETER;
    EXPECT_EQ(m.MULT, c.mult) << c.field;
    EXPECT_EQ(m.QUOT, c.quot) << c.field;
    EXPECT_EQ(m.ALLABREVE, c.allabreve) << c.field;
    EXPECT_TRUE(m.CHANGED) << c.field;
    EXPECT_EQ(r->p.ACTCHAR, c.after) << c.field;
  }
}

TEST(Fields, LengthFromMeter) {
  struct {
    const char* meter;
    int len;
  } cases[] = {{"M:2/4", 16}, {"M:3/8", 16}, {"M:5/8", 16}, {"M:3/4", 32}, {"M:4/4", 32},
               {"M:C", 32},   {"M:6/8", 32}, {"M:2/2", 32}, {"M:C|", 32},
               // A free meter gives an eighth instead of dividing by zero.
               {"M:none", 32}, {"M:3", 32}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.meter);
    r->p.ACTMETER.READ(r->p);
    r->p.ACTNOTELENGTH.GETFROMMETER(r->p);
    EXPECT_EQ(r->p.ACTNOTELENGTH.LEN, c.len) << c.meter;
    EXPECT_FALSE(r->p.ACTNOTELENGTH.CHANGED) << c.meter;
  }
  // A length once given is kept.
  auto r = Reader::at("L:1/4");
  r->p.ACTNOTELENGTH.READ(r->p);
  r->p.ACTMETER = METER{2, 4, false, true};
  r->p.ACTNOTELENGTH.GETFROMMETER(r->p);
  EXPECT_EQ(r->p.ACTNOTELENGTH.LEN, 64);
}

TEST(Fields, Tempo) {
  struct {
    const char* field;
    int mult, quot, npm, absolute;
  } cases[] = {{"Q:120", 1, 4, 120, 120},    {"Q:1/4=100", 1, 4, 100, 100}, {"Q:1/8=200", 1, 8, 200, 100},
               {"Q:3/8=40", 3, 8, 40, 60},   {"Q:1/2=60", 1, 2, 60, 120},   {"Q:C=90", 1, 4, 90, 90},
               {"Q:C2=60", 2, 4, 60, 120},   {"Q:C/2=60", 1, 2, 60, 120},   {"Q:1/4 =100", 1, 4, 0, 0},
               {"Q:\"Allegro\"", 1, 4, 120, 120}, {"Q:0", 1, 4, 120, 120}, {"Q: 96", 1, 4, 96, 96}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.field);
    r->p.ACTTEMPO = TEMPO{};
    r->p.ACTTEMPO.READ(r->p);
    const TEMPO& t = r->p.ACTTEMPO;
    EXPECT_EQ(t.MULT, c.mult) << c.field;
    EXPECT_EQ(t.QUOT, c.quot) << c.field;
    EXPECT_EQ(t.NOTESPERMINUTE, c.npm) << c.field;
    EXPECT_TRUE(t.ABSOLUTE) << c.field;
    EXPECT_FALSE(t.CHANGED) << c.field;
    EXPECT_EQ(r->p.ABSOLUTETEMPO(), c.absolute) << c.field;
  }
}

TEST(Fields, TempoAborts) {
  for (const char* field : {"Q:1/=120", "Q:1/1=10000", "Q:30000/1=30000"}) {
    auto r = Reader::at(field);
    r->p.ACTTEMPO.READ(r->p);
    EXPECT_THROW(r->p.ABSOLUTETEMPO(), ConversionError) << field;
  }
  auto r = Reader::at("Q:1/1=8191");  // 32764: still fits
  r->p.ACTTEMPO.READ(r->p);
  EXPECT_EQ(r->p.ABSOLUTETEMPO(), 32764);
}

TEST(Fields, IncompleteBar) {
  struct {
    int mult, quot, bardist;
    bool result;
  } cases[] = {{4, 4, 64, true},   {4, 4, 256, false}, {4, 4, 320, false}, {4, 4, 0, false},
               {6, 8, 128, true},  {3, 4, 192, false}, {0, 0, 100, false}, {3, 3, 255, false},
               {3, 3, 254, true},  {3, 0, 1, false}};
  for (const auto& c : cases) {
    Reader r("");
    r.p.ACTMETER = METER{static_cast<int16_t>(c.mult), static_cast<int16_t>(c.quot), false, false};
    r.p.ACTBARDIST = static_cast<int16_t>(c.bardist);
    EXPECT_EQ(r.p.SETBAR(), c.result) << c.mult << "/" << c.quot << " at " << c.bardist;
  }
  Reader r("");
  r.p.ACTMETER = METER{128, 1, false, false};
  r.p.ACTBARDIST = 1;
  EXPECT_THROW(r.p.SETBAR(), ConversionError);
}

TEST(Fields, BarDistanceCountsNotesNotGraceNotesAndStopsAt32767) {
  Reader r("");
  r.p.ADDBARDIST(64, false);
  r.p.ADDBARDIST(32, true);
  EXPECT_EQ(r.p.ACTBARDIST, 64);
  for (int i = 0; i < 200; ++i) r.p.ADDBARDIST(256, false);
  EXPECT_EQ(r.p.ACTBARDIST, 32767);
  r.p.ACTMETER = METER{4, 4, false, false};
  EXPECT_FALSE(r.p.SETBAR());
}

}  // namespace
}  // namespace brevane
