/*
 * Checks how header fields turn into numbers, and how bar lengths are counted from them. The field
 * tests build a fresh Reader on one field's text, run a single read() and look at the stored
 * values, for some also at the character the cursor stops on. Derived values come after the read
 * that feeds them: the meter before the length it implies, the tempo before system_tempo(). The
 * bar count tests need no reader and fill Meter and BarCount directly.
 */
#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

// Lengths are in 1/256 of a whole note and the division truncates, so 1/3 gives 256 / 3 = 85. 127
// is the largest numerator that fits: 127 * 256 = 32512.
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
    r->p.fields().unit_length.read(r->p.cursor());
    EXPECT_EQ(r->p.fields().unit_length.length, c.len) << c.field;
    EXPECT_TRUE(r->p.fields().unit_length.set_by_field) << c.field;
    EXPECT_EQ(r->p.cursor().current(), c.after) << c.field;
  }
}

// Exactly one character passes as separator, so in "L:1 /8" the space is taken and the "/" yields
// a denominator of 0. 128 * 256 = 32768 is one past int16_t.
TEST(Fields, UnitNoteLengthAborts) {
  for (const char* field : {"L:1", "L:1 /8", "L:1/0", "L:128/1", "L:1/40000"}) {
    auto r = Reader::at(field);
    EXPECT_THROW(r->p.fields().unit_length.read(r->p.cursor()), ConversionError) << field;
  }
}

// "M:2+3/8" reads as 2/3 because the "+" passes as the separator, and the cursor stays on the "/".
// In "M:none" the "n" passes that way between two numbers of 0, which makes a free meter.
TEST(Fields, Meter) {
  struct {
    const char* field;
    int numerator, denominator;
    bool alla_breve;
    char after;
  } cases[] = {{"M:4/4", 4, 4, false, '\n'}, {"M:3/4", 3, 4, false, '\n'}, {"M:6/8", 6, 8, false, '\n'},
               {"M:C", 4, 4, false, '\n'},   {"M:C|", 2, 2, true, '|'},    {"M:none", 0, 0, false, 'o'},
               {"M:2+3/8", 2, 3, false, '/'}, {"M:3", 3, 0, false, '\n'},  {"M: 9/8", 9, 8, false, '\n'}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.field);
    r->p.fields().meter.read(r->p.cursor());
    const Meter& m = r->p.fields().meter;
    EXPECT_EQ(m.numerator, c.numerator) << c.field;
    EXPECT_EQ(m.denominator, c.denominator) << c.field;
    EXPECT_EQ(m.alla_breve, c.alla_breve) << c.field;
    EXPECT_TRUE(m.changed) << c.field;
    EXPECT_EQ(r->p.cursor().current(), c.after) << c.field;
  }
}

// The limit is 4 * numerator < 3 * denominator: 5/8 gives 20 < 24, a sixteenth (16), while 3/4
// gives 12 < 12, which fails, so an eighth (32).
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
    r->p.fields().meter.read(r->p.cursor());
    r->p.fields().unit_length.take_from_meter(r->p.fields().meter);
    EXPECT_EQ(r->p.fields().unit_length.length, c.len) << c.meter;
    EXPECT_FALSE(r->p.fields().unit_length.set_by_field) << c.meter;
  }
  // A length once given is kept.
  auto r = Reader::at("L:1/4");
  r->p.fields().unit_length.read(r->p.cursor());
  // By itself 2/4 would give 16; set_by_field keeps the 64.
  r->p.fields().meter = Meter{2, 4, false, true};
  r->p.fields().unit_length.take_from_meter(r->p.fields().meter);
  EXPECT_EQ(r->p.fields().unit_length.length, 64);
}

TEST(Fields, Tempo) {
  struct {
    // `absolute` is the expected system tempo in quarter notes per minute, not the flag of that
    // name: 3/8=40 gives 40 * 3 * 4 / 8 = 60.
    const char* field;
    int numerator, denominator, per_minute, absolute;
  } cases[] = {{"Q:120", 1, 4, 120, 120},    {"Q:1/4=100", 1, 4, 100, 100}, {"Q:1/8=200", 1, 8, 200, 100},
               {"Q:3/8=40", 3, 8, 40, 60},   {"Q:1/2=60", 1, 2, 60, 120},   {"Q:C=90", 1, 4, 90, 90},
               {"Q:C2=60", 2, 4, 60, 120},   {"Q:C/2=60", 1, 2, 60, 120},   {"Q:1/4 =100", 1, 4, 0, 0},
               {"Q:\"Allegro\"", 1, 4, 120, 120}, {"Q:0", 1, 4, 120, 120}, {"Q: 96", 1, 4, 96, 96}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.field);
    // read() resets the beat and the count but leaves `changed` alone, so the check on it below
    // needs this clean start.
    r->p.fields().tempo = Tempo{};
    r->p.fields().tempo.read(r->p.cursor());
    const Tempo& t = r->p.fields().tempo;
    EXPECT_EQ(t.beat_numerator, c.numerator) << c.field;
    EXPECT_EQ(t.beat_denominator, c.denominator) << c.field;
    EXPECT_EQ(t.beats_per_minute, c.per_minute) << c.field;
    EXPECT_TRUE(t.absolute) << c.field;
    EXPECT_FALSE(t.changed) << c.field;
    EXPECT_EQ(r->p.system_tempo(), c.absolute) << c.field;
  }
}

// Reading succeeds here; the failure comes when the system tempo is worked out: a beat denominator
// of 0, then 40000 beyond int16_t, then a product of 3600000000 beyond int32_t.
TEST(Fields, TempoAborts) {
  for (const char* field : {"Q:1/=120", "Q:1/1=10000", "Q:30000/1=30000"}) {
    auto r = Reader::at(field);
    r->p.fields().tempo.read(r->p.cursor());
    EXPECT_THROW(r->p.system_tempo(), ConversionError) << field;
  }
  auto r = Reader::at("Q:1/1=8191");  // 32764: still fits
  r->p.fields().tempo.read(r->p.cursor());
  EXPECT_EQ(r->p.system_tempo(), 32764);
}

// An empty bar is not incomplete, nor is one of a free meter. For 3/3 the full bar is 256 / 3 * 3
// = 255, since the division truncates first, so 254 is the last incomplete count.
TEST(Fields, IncompleteBar) {
  struct {
    int numerator, denominator, filled;
    bool result;
  } cases[] = {{4, 4, 64, true},   {4, 4, 256, false}, {4, 4, 320, false}, {4, 4, 0, false},
               {6, 8, 128, true},  {3, 4, 192, false}, {0, 0, 100, false}, {3, 3, 255, false},
               {3, 3, 254, true},  {3, 0, 1, false}};
  for (const auto& c : cases) {
    const Meter meter{static_cast<int16_t>(c.numerator), static_cast<int16_t>(c.denominator), false, false};
    const BarCount bar{static_cast<int16_t>(c.filled)};
    EXPECT_EQ(bar.incomplete(meter), c.result) << c.numerator << "/" << c.denominator << " at " << c.filled;
  }
  // A full bar of 128/1 is 32768 units, one more than int16_t holds.
  EXPECT_THROW((BarCount{1}.incomplete(Meter{128, 1, false, false})), ConversionError);
}

TEST(Fields, BarCountCountsNotesNotGraceNotesAndStopsAt32767) {
  BarCount bar;
  bar.add(64, false);
  bar.add(32, true);
  EXPECT_EQ(bar.filled, 64);
  // 64 + 200 * 256 = 51264 would overflow int16_t.
  for (int i = 0; i < 200; ++i) bar.add(256, false);
  EXPECT_EQ(bar.filled, 32767);
  EXPECT_FALSE(bar.incomplete(Meter{4, 4, false, false}));
}

}  // namespace
}  // namespace brevane
