// Rests, chords and the staff signs, as whole note object records.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "WriteCapella/Writer_testutil.h"

namespace brevane {
namespace {

using testing::GuardedSink;
using testing::reason_of;
using testing::Writer;

const std::string kSlurLow1 = "09 00 00 00 3E 00 01 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64";
const std::string kBracket3 = "0D 00 00 00 3E 00 02 E0 FB 80 6A FF 00 80 6A FF 00 01 00 03";

// One note: pitch byte 0x05, accidental byte 0x10 (p a = 05 10).
ChordNotes one_note() {
  ChordNotes a;
  a.count = 1;
  a.pitch[0] = 0x05;
  a.alteration[0] = 0x10;
  return a;
}

// The record of a single chord of one note with length `len`.
std::string chord(int16_t len, bool grace = false) {
  Writer t;
  t.score.add_chord(one_note(), len, grace);
  t.w.write_note_object(t.score.last_note_object());
  return t.bytes();
}

std::string rest(int16_t len) {
  Writer t;
  t.score.add_rest(len);
  t.w.write_note_object(t.score.last_note_object());
  return t.bytes();
}

// Makes font 1 known to the writer of `w`, as after the score layout block.
void know_font_one(Writer& w) {
  w.w.write_font(Font::Times12);
  w.sink.take();
}

// The bytes of voice `v` as its head ('C', 10, 1, font 1, 0, 0) and then
// its count and its objects, written one at a time by `one`.
std::string voice_of_objects_one_by_one(Writer& one, const Voice* v) {
  one.w.write_unsigned(v->note_objects.count);
  for (const NoteObject* o = v->note_objects.head; o != nullptr; o = o->next) one.w.write_note_object(o);
  return std::string("\x43\x0A\x01\x01\x00\x00", 6) + std::string(one.sink.bytes());
}

// A chord of one note of length `len` that takes the drawing objects
// waiting for it, after the text "Hi" in font 1 where `with_text`.
NoteObject* chord_after(Writer& t, int16_t len, bool with_text) {
  if (with_text) {
    DrawObject& text = t.score.add_draw_object(DrawObjectKind::SimpleText);
    text.text = "Hi";
    text.font = Font::Times12;
  }
  t.score.add_chord(one_note(), len, false);
  NoteObject* o = t.score.last_note_object();
  t.score.attach_pending_draw_objects(o);
  return o;
}

// The reason writing `o` fails for, with font 1 known: written alone, or
// as the object of its voice where `in_voice`.
std::string reason_of_writing(Writer& t, const NoteObject* o, bool in_voice) {
  know_font_one(t);
  return reason_of([&] {
    if (in_voice)
      t.w.write_voice(t.score.current_voice());
    else
      t.w.write_note_object(o);
  });
}

TEST(Rest, QuarterHalfAndZero) {
  EXPECT_EQ(rest(64), "00 00 00 02 00");
  EXPECT_EQ(rest(128), "00 00 00 01 00");
  EXPECT_EQ(rest(0), "00 00 00 08 00");
  EXPECT_EQ(rest(96), "00 00 01 02 00");
}

TEST(Rest, LengthComesFromRestLength) {
  Writer t;
  t.score.add_rest(256);
  t.score.last_note_object()->length = 64;  // not a rest's field
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "00 00 00 00 00");
}

// The extended reading's rests: a multi-measure rest (flag 1, then its
// bars), an unseen one (0x20 in the first durational byte), both.
TEST(Rest, MultiMeasureAndUnseen) {
  struct {
    int16_t length, measures;
    bool invisible;
    const char* bytes;
  } cases[] = {
      {256, 4, false, "00 00 00 00 01 04"},
      {192, 1, false, "00 00 01 01 01 01"},
      {64, 0, true, "00 00 20 02 00"},
      {256, 2, true, "00 00 20 00 01 02"},
      {256, 300, false, "00 00 00 00 01 FE 2C 01"},
  };
  for (const auto& c : cases) {
    Writer t;
    NoteObject& o = t.score.add_rest(c.length);
    o.rest_measures = c.measures;
    o.rest_invisible = c.invisible;
    t.w.write_note_object(&o);
    EXPECT_EQ(t.bytes(), c.bytes) << c.length << " " << c.measures;
    t.sink.take();
    t.w.write_rest(&o);
    EXPECT_EQ(t.bytes(), std::string(c.bytes).substr(6)) << c.length << " " << c.measures;
  }
}

// An acciaccatura: a grace chord whose tremolo byte is 1 (flag 8, with the
// articulation byte after it).
TEST(Chord, SlashedGraceNote) {
  Writer t;
  NoteObject& o = t.score.add_chord(one_note(), 32, true);
  o.tremolo = 1;
  t.w.write_note_object(&o);
  EXPECT_EQ(t.bytes(), "01 00 14 03 0C 01 00 01 00 01 05 10");
  t.sink.take();
  o.articulation = 1;
  t.w.write_note_object(&o);
  EXPECT_EQ(t.bytes(), "01 00 14 03 0C 01 00 01 01 01 05 10");
}

TEST(Chord, DurationCodeForEachPowerOfTwo) {
  EXPECT_EQ(chord(1), "01 00 00 08 00 01 05 10");
  EXPECT_EQ(chord(2), "01 00 00 07 00 01 05 10");
  EXPECT_EQ(chord(4), "01 00 00 06 00 01 05 10");
  EXPECT_EQ(chord(8), "01 00 00 05 00 01 05 10");
  EXPECT_EQ(chord(16), "01 00 00 04 00 01 05 10");
  EXPECT_EQ(chord(32), "01 00 00 03 00 01 05 10");
  EXPECT_EQ(chord(64), "01 00 00 02 00 01 05 10");
  EXPECT_EQ(chord(128), "01 00 00 01 00 01 05 10");
  EXPECT_EQ(chord(256), "01 00 00 00 00 01 05 10");
  EXPECT_EQ(chord(512), "01 00 00 09 00 01 05 10");
  EXPECT_EQ(chord(0), "01 00 00 08 00 01 05 10");
  EXPECT_EQ(chord(-64), "01 00 00 08 00 01 05 10");
}

TEST(Chord, DotsAreTheOneBitsBelowTheHighest) {
  EXPECT_EQ(chord(96), "01 00 01 02 00 01 05 10");   // dotted quarter
  EXPECT_EQ(chord(112), "01 00 02 02 00 01 05 10");  // double-dotted quarter
  EXPECT_EQ(chord(40), "01 00 01 03 00 01 05 10");   // written like 48, a dotted eighth
  EXPECT_EQ(chord(768), "01 00 01 09 00 01 05 10");  // dotted double whole
  EXPECT_EQ(chord(1023), "01 00 09 09 00 01 05 10");
  EXPECT_EQ(chord(3), "01 00 01 07 00 01 05 10");
}

// The duration code by the plain halving loop, for comparison.
std::pair<int, int> dots_and_halvings(int16_t length) {
  int rest = length, dots = 0, halvings = 0;
  while (rest > 1) {
    if (rest % 2 != 0) ++dots;
    ++halvings;
    rest /= 2;
  }
  return {dots, halvings};
}

TEST(Chord, EveryLengthBelow1024GivesTheDotsAndCodeOfTheHalvingLoop) {
  const uint8_t codes[10] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9};
  for (int len = -300; len < 1024; ++len) {
    auto [dot, halvings] = dots_and_halvings(static_cast<int16_t>(len));
    char expected[32];
    std::snprintf(expected, sizeof expected, "01 00 %02X %02X 00 01 05 10", dot, codes[halvings]);
    ASSERT_EQ(chord(static_cast<int16_t>(len)), expected) << "length " << len;
  }
  for (int len = 1024; len <= 32767; len += 97) {
    Writer t;
    t.score.add_chord(one_note(), static_cast<int16_t>(len), false);
    ASSERT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
              "duration " + std::to_string(len) + " is too long for a note");
    char expected[16];
    std::snprintf(expected, sizeof expected, "01 00 %02X", dots_and_halvings(static_cast<int16_t>(len)).first);
    ASSERT_EQ(t.bytes(), expected) << "length " << len;
  }
}

TEST(Chord, LengthOf1024FailsAfterTheDotByte) {
  Writer t;
  t.score.add_chord(one_note(), 1024, false);
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }), "duration 1024 is too long for a note");
  EXPECT_EQ(t.bytes(), "01 00 00");

  Writer u;
  u.score.add_chord(one_note(), 32767, true);
  EXPECT_EQ(reason_of([&] { u.w.write_note_object(u.score.last_note_object()); }),
            "duration 32767 is too long for a note");
  EXPECT_EQ(u.bytes(), "01 00 22");  // 14 dots + 20 for the grace note
}

TEST(Rest, LengthOf1024FailsAfterTheDotByte) {
  Writer t;
  t.score.add_rest(1536);
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }), "duration 1536 is too long for a rest");
  EXPECT_EQ(t.bytes(), "00 00 01");
}

TEST(Chord, GraceEighthClosingAGraceGroup) {
  Writer t;
  t.score.add_chord(one_note(), 32, true);
  t.score.last_note_object()->beam_mode = 2;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 14 03 05 02 01 00 01 05 10");
}

TEST(Chord, GraceNoteWithoutBeam) { EXPECT_EQ(chord(16, true), "01 00 14 04 04 01 00 01 05 10"); }

TEST(Chord, StaccatoQuarter) {
  Writer t;
  t.score.add_chord(one_note(), 64, false);
  t.score.last_note_object()->articulation = 1;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 02 08 00 01 01 05 10");
}

TEST(Chord, GraceBeamAndArticulationTogether) {
  Writer t;
  t.score.add_chord(one_note(), 32, true);
  t.score.last_note_object()->beam_mode = 2;
  t.score.last_note_object()->articulation = 1;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 14 03 0D 02 01 00 00 01 01 05 10");
}

TEST(Chord, TripletAndDupletEighths) {
  Writer t;
  t.score.add_chord(one_note(), 32, false);
  t.score.last_note_object()->tuplet = 3;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 23 03 00 01 05 10");

  Writer u;
  u.score.add_chord(one_note(), 32, false);
  u.score.last_note_object()->tuplet = 18;
  u.w.write_note_object(u.score.last_note_object());
  EXPECT_EQ(u.bytes(), "01 00 00 23 12 00 01 05 10");
}

TEST(Chord, TupletIsWrittenWhenAboveZero) {
  for (auto [tuplet, expected] : {std::pair<int16_t, const char*>{1, "01 00 00 23 01 00 01 05 10"},
                                  std::pair<int16_t, const char*>{255, "01 00 00 23 FF 00 01 05 10"},
                                  std::pair<int16_t, const char*>{0, "01 00 00 03 00 01 05 10"},
                                  std::pair<int16_t, const char*>{-1, "01 00 00 03 00 01 05 10"}}) {
    Writer t;
    t.score.add_chord(one_note(), 32, false);
    t.score.last_note_object()->tuplet = tuplet;
    t.w.write_note_object(t.score.last_note_object());
    EXPECT_EQ(t.bytes(), expected) << "tuplet " << tuplet;
  }
}

TEST(Chord, QuarterCarryingOneTie) {
  Writer t;
  t.score.add_draw_object(DrawObjectKind::Slur).slur_span = 1;
  t.score.add_chord(one_note(), 64, false);
  t.score.attach_pending_draw_objects(t.score.last_note_object());
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 42 01 " + kSlurLow1 + " 00 01 05 10");
}

TEST(Chord, TupletByteComesBeforeTheDrawingObjects) {
  Writer t;
  t.score.add_draw_object(DrawObjectKind::Slur).slur_span = 1;
  t.score.add_draw_object(DrawObjectKind::TupletBracket).tuplet_number = 3;
  t.score.add_chord(one_note(), 32, false);
  t.score.attach_pending_draw_objects(t.score.last_note_object());
  t.score.last_note_object()->tuplet = 3;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 63 03 02 " + kSlurLow1 + " " + kBracket3 + " 00 01 05 10");
}

TEST(Chord, APlainNoteHasItsDrawingObjectsBetweenItsHeadAndItsNote) {
  // A quarter and a dotted eighth with a text, a slur and a text, none; and
  // a negative count, which announces none: alone and as a voice's objects.
  const std::string kTextHi = "03 00 00 00 3E 00 00 E0 00 00 00 01 02 48 69";
  struct Case {
    int16_t length;
    int texts_and_slurs;  // 1: a text; 2: a slur and a text
    int16_t count;        // the count as it stands, where not the list's
    std::string hex;
  } cases[] = {
      {64, 0, 0, "01 00 00 02 00 01 05 10"},
      {64, 1, 1, "01 00 00 42 01 " + kTextHi + " 00 01 05 10"},
      {48, 2, 2, "01 00 01 43 02 " + kSlurLow1 + " " + kTextHi + " 00 01 05 10"},
      {48, 1, -1, "01 00 01 03 00 01 05 10"},
  };
  for (const Case& c : cases) {
    for (bool in_voice : {false, true}) {
      Writer t;
      if (c.texts_and_slurs == 2) t.score.add_draw_object(DrawObjectKind::Slur).slur_span = 1;
      NoteObject* o = chord_after(t, c.length, c.texts_and_slurs >= 1);
      o->draw_objects.count = c.count;
      t.w.write_font(Font::Times12);  // font 1, as after the score layout block
      t.sink.take();
      if (in_voice)
        t.w.write_voice(t.score.current_voice());
      else
        t.w.write_note_object(o);
      EXPECT_EQ(t.bytes(), (in_voice ? "43 0A 01 01 00 00 01 " : "") + c.hex) << c.hex << in_voice;
    }
  }
}

TEST(Chord, ANoteWithDrawingObjectsAndALengthOrCountBeyondThePlainOnesFails) {
  // A note with a text and a length of 1024 or more, and one whose count
  // says more than 255 objects: they fail as every note object does, after
  // its dots byte and after its head, alone and as a voice's objects.
  struct Case {
    int16_t length;
    int16_t count;  // the count as it stands, where not the list's
    const char* reason;
    const char* hex;
  } cases[] = {
      {1024, 0, "duration 1024 is too long for a note", "01 00 00"},
      {1536, 0, "duration 1536 is too long for a note", "01 00 01"},
      {64, 256, "more than 255 drawing objects on one note", "01 00 00 42"},
      {64, 1024, "more than 255 drawing objects on one note", "01 00 00 42"},
      {64, 32767, "more than 255 drawing objects on one note", "01 00 00 42"},
  };
  for (const Case& c : cases) {
    for (bool in_voice : {false, true}) {
      Writer t;
      NoteObject* o = chord_after(t, c.length, true);
      if (c.count != 0) o->draw_objects.count = c.count;
      const std::string reason = reason_of_writing(t, o, in_voice);
      EXPECT_EQ(reason, c.reason) << c.hex << in_voice;
      EXPECT_EQ(t.bytes(), (in_voice ? "43 0A 01 01 00 00 01 " : "") + std::string(c.hex)) << c.hex << in_voice;
    }
  }
}

TEST(NoteObject, AFailingDrawingObjectLeavesTheBytesBeforeIt) {
  // A plain note, a note in a tuplet and a rest, each with a slur and a
  // bracket whose number does not fit its byte: everything up to that byte
  // is in the sink, alone and as a voice's object.
  const std::string kFailingBracket = "0D 00 00 00 3E 00 FF E0 FB 80 6A FF 00 80 6A FF 00 01 00";
  struct Case {
    bool rest;
    int16_t tuplet;
    const char* head;
  } cases[] = {{false, 0, "01 00 00 42 02 "}, {false, 3, "01 00 00 62 03 02 "}, {true, 0, "00 00 00 42 02 "}};
  for (const Case& c : cases) {
    for (bool in_voice : {false, true}) {
      Writer t;
      t.score.add_draw_object(DrawObjectKind::Slur).slur_span = 1;
      t.score.add_draw_object(DrawObjectKind::TupletBracket).tuplet_number = 256;
      if (c.rest)
        t.score.add_rest(64);
      else
        t.score.add_chord(one_note(), 64, false);
      NoteObject* o = t.score.last_note_object();
      t.score.attach_pending_draw_objects(o);
      o->tuplet = c.tuplet;
      const std::string reason = reason_of_writing(t, o, in_voice);
      EXPECT_EQ(reason, "tuplet bracket number 256 is too large (at most 255)");
      EXPECT_EQ(t.bytes(), (in_voice ? "43 0A 01 01 00 00 01 " : "") + std::string(c.head) + kSlurLow1 + " " +
                               kFailingBracket)
          << c.head << in_voice;
    }
  }
}

TEST(NoteObject, AVoiceLongerThanTheSinksBufferIsItsObjectsOneByOne) {
  // Plain notes, many with texts of every length up to 40 bytes, bar lines
  // and rests, 60 KB in all: the voice's record meets the end of the
  // sink's buffer at different places in its objects, and its bytes are
  // those of its head and its objects written one at a time.
  Writer t;
  Writer one;
  know_font_one(t);
  know_font_one(one);
  constexpr int kObjects = 4000;
  for (int i = 0; i < kObjects; ++i) {
    if (i % 3 == 0) {
      DrawObject& text = t.score.add_draw_object(DrawObjectKind::SimpleText);
      text.text = std::string(static_cast<size_t>(i % 41), 'x');
      text.font = Font::Times12;
    }
    if (i % 7 == 6) {
      t.score.add_bar_line(BarLine::Single);
      continue;
    }
    if (i % 11 == 10)
      t.score.add_rest(32);
    else
      t.score.add_chord(one_note(), static_cast<int16_t>(16 << (i % 3)), false);
    t.score.attach_pending_draw_objects(t.score.last_note_object());
  }
  ASSERT_EQ(t.score.current_voice()->note_objects.count, kObjects);
  t.w.write_voice(t.score.current_voice());
  ASSERT_GT(t.sink.size(), size_t{60000});
  EXPECT_TRUE(t.sink.bytes() == voice_of_objects_one_by_one(one, t.score.current_voice()));
}

TEST(NoteObject, AVoiceAsksForRoomOncePerRunOfObjectsAndKeepsWithinIt) {
  // Runs of plain notes that end in the largest object written without a
  // test for room of its own (a plain note whose count says one drawing
  // object and whose list has none: nine bytes), staff signs and rests,
  // then long rows of plain notes and bar lines, at every place relative
  // to the end of a small buffer.
  Writer t;
  Writer one;
  know_font_one(t);
  know_font_one(one);
  constexpr int kObjects = 3000;
  for (int i = 0; i < kObjects; ++i) {
    const bool mixed = i < kObjects / 2;
    if (i % 97 == 96) {
      t.score.add_rest(32);
    } else if (mixed ? i % 53 == 52 : i % 41 == 40) {
      t.score.add_bar_line(BarLine::Double);
    } else {
      t.score.add_chord(one_note(), static_cast<int16_t>(16 << (i % 3)), false);
      if (mixed && i % 32 == 31) t.score.last_note_object()->draw_objects.count = 1;
    }
  }
  GuardedSink guarded;
  t.w.open(guarded);
  t.w.write_voice(t.score.current_voice());
  const std::string written = guarded.bytes();
  EXPECT_TRUE(guarded.guard_intact());
  EXPECT_TRUE(written == voice_of_objects_one_by_one(one, t.score.current_voice()));
}

TEST(Rest, RestWithATextAndInATuplet) {
  Writer t;
  t.w.write_font(Font::Times12);  // font 1, as after the score layout block
  t.sink.take();
  DrawObject& text = t.score.add_draw_object(DrawObjectKind::SimpleText);
  text.text = "Hi";
  text.font = Font::Times12;
  t.score.add_rest(16);
  t.score.attach_pending_draw_objects(t.score.last_note_object());
  t.score.last_note_object()->tuplet = 3;
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "00 00 00 64 03 01 03 00 00 00 3E 00 00 E0 00 00 00 01 02 48 69 00");
}

TEST(Chord, TieByteAsTheScoreHasIt) {
  // 2 tied to the next chord, 1 tied from the previous one, 3 both.
  for (auto [tie, hex] : {std::pair{2, "01 00 00 02 10 02 01 05 10"}, std::pair{1, "01 00 00 02 10 01 01 05 10"},
                          std::pair{3, "01 00 00 02 10 03 01 05 10"}, std::pair{0, "01 00 00 02 00 01 05 10"}}) {
    Writer t;
    t.score.add_chord(one_note(), 64, false).tie = static_cast<uint8_t>(tie);
    t.w.write_note_object(t.score.last_note_object());
    EXPECT_EQ(t.bytes(), hex) << "tie " << tie;
  }
}

// A chord of one note with the syllables given as verse, text, hyphen,
// extender; its record.
struct Verse {
  int16_t verse;
  std::string text;
  bool hyphen = false;
  bool extender = false;
};
Writer& sung(Writer& t, std::initializer_list<Verse> verses) {
  NoteObject& chord = t.score.add_chord(one_note(), 64, false);
  for (const Verse& v : verses) {
    Syllable& s = t.score.add_syllable(chord);
    s.verse = v.verse;
    s.text = v.text;
    s.hyphen = v.hyphen;
    s.extender = v.extender;
  }
  return t;
}

TEST(Chord, SyllablesAreVerseRecordsWithASlotForEveryVerseUpToTheLast) {
  struct Case {
    std::initializer_list<Verse> verses;
    const char* verses_hex;  // between the flags and the notes
  } cases[] = {
      {{{0, "la"}}, "01  01 10 02 6C 61"},
      {{{0, "Hel", true}}, "01  01 14 03 48 65 6C"},
      {{{0, "so", false, true}}, "01  01 12 02 73 6F"},
      {{{0, "so", true, true}}, "01  01 16 02 73 6F"},
      {{{0, ""}}, "01  01 10 00"},
      {{{1, "b"}}, "02  00  01 10 01 62"},
      {{{0, "a"}, {2, "c"}}, "03  01 10 01 61  00  01 10 01 63"},
      {{{0, "a", true}, {1, "b"}, {2, "c", false, true}}, "03  01 14 01 61  01 10 01 62  01 12 01 63"},
  };
  for (const Case& c : cases) {
    Writer t;
    sung(t, c.verses).w.write_note_object(t.score.last_note_object());
    EXPECT_EQ(t.bytes(), testing::norm(std::string("01 00 00 02 40 ") + c.verses_hex + " 01 05 10"));
  }
}

TEST(Chord, ASyllableIsCutAt255Bytes) {
  Writer t;
  sung(t, {{0, std::string(300, 'a')}}).w.write_note_object(t.score.last_note_object());
  std::string a255;
  for (int i = 0; i < 255; ++i) a255 += " 61";
  EXPECT_EQ(t.bytes(), "01 00 00 02 40 01 01 10 FE FF 00" + a255 + " 01 05 10");
}

TEST(Chord, SyllablesOutOfVerseOrderFailBeforeTheirCount) {
  struct Case {
    std::initializer_list<Verse> verses;
    const char* reason;
  } cases[] = {
      {{{1, "b"}, {0, "a"}}, "syllable of verse 0 out of order on a chord"},
      {{{1, "b"}, {1, "c"}}, "syllable of verse 1 out of order on a chord"},
      {{{-1, "x"}}, "syllable of verse -1 on a chord"},
  };
  for (const Case& c : cases) {
    Writer t;
    sung(t, c.verses);
    EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }), c.reason);
    EXPECT_EQ(t.bytes(), "01 00 00 02 40");
  }
}

TEST(Chord, ChordFlagsInTheOrderOfTheirBits) {
  // Beam (1), stem up of a grace (4), articulation (8), tie (16), verses (64).
  Writer t;
  NoteObject& chord = t.score.add_chord(one_note(), 32, true);
  chord.beam_mode = 2;
  chord.articulation = 5;
  chord.tie = 3;
  t.score.add_syllable(chord).text = "la";
  t.w.write_note_object(&chord);
  EXPECT_EQ(t.bytes(), "01 00 14 03 5D 02 01 00 00 05 03 01 01 10 02 6C 61 01 05 10");
}

TEST(Chord, TheEmptyChordIsOneNoteOfPitchZero) {
  Writer t;
  t.score.add_chord(ChordNotes{}, 64, false);
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 02 00 01 00 00");
}

TEST(Chord, NotesInTheOrderStoredWithNegativePitchesAsTheirLowByte) {
  ChordNotes a;
  a.count = 8;
  const int pitches[8] = {0, -7, 2, 4, 7, -1, 13, 127};
  for (int i = 0; i < 8; ++i) {
    a.pitch[i] = keep_low_byte(pitches[i]);
    a.alteration[i] = static_cast<uint8_t>(8 * (i % 5));
  }
  Writer t;
  t.score.add_chord(a, 64, false);
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "01 00 00 02 00 08 00 00 F9 08 02 10 04 18 07 20 FF 00 0D 08 7F 10");
}

TEST(Chord, ByteFieldsAbove255Fail) {
  {
    Writer t;
    t.score.add_chord(one_note(), 32, false);
    t.score.last_note_object()->tuplet = 256;
    EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
              "tuplet number 256 is too large (at most 255)");
    EXPECT_EQ(t.bytes(), "01 00 00 23");
  }
  {
    Writer t;
    t.score.add_chord(one_note(), 32, false);
    t.score.last_note_object()->beam_mode = 300;
    EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
              "beam code 300 is too large (at most 255)");
    EXPECT_EQ(t.bytes(), "01 00 00 03 01");
  }
  {
    Writer t;
    t.score.add_chord(one_note(), 32, false);
    t.score.last_note_object()->articulation = 256;
    EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
              "articulation code 256 is too large (at most 255)");
    EXPECT_EQ(t.bytes(), "01 00 00 03 08 00");
  }
}

TEST(Chord, MoreThanEightNotesCannotBeWritten) {
  Writer t;
  t.score.add_chord(one_note(), 64, false);
  t.score.last_note_object()->notes.count = 9;
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
            "chord of 9 notes cannot be written (at most 8)");
  EXPECT_EQ(t.bytes(), "01 00 00 02 00");
}

TEST(Clef, EachClef) {
  for (auto [clef, hex] : {std::pair{Clef::Treble, "02 00 00 58"}, std::pair{Clef::Tenor, "02 00 00 59"},
                           std::pair{Clef::Bass, "02 00 00 5A"}}) {
    Writer t;
    t.score.add_clef(clef);
    t.w.write_note_object(t.score.last_note_object());
    EXPECT_EQ(t.bytes(), hex);
  }
}

TEST(Key, TwoSharpsAndTheRange) {
  Writer t;
  t.score.add_key_signature(9);
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "03 00 00 09");
  t.sink.take();
  t.score.add_key_signature(0);
  t.w.write_note_object(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "03 00 00 00");
  t.sink.take();
  t.score.add_key_signature(300);
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
            "key signature 300 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "03 00 00");
  t.sink.take();
  t.score.add_key_signature(-1);
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }), "key signature -1 is negative");
  EXPECT_EQ(t.bytes(), "03 00 00");
}

std::string meter(int16_t m, int16_t q, bool ab) {
  Writer t;
  t.score.add_meter(m, q, ab);
  t.w.write_note_object(t.score.last_note_object());
  return t.bytes();
}

TEST(Meter, NumeratorThenOnePlusTheLogOfTheDenominator) {
  EXPECT_EQ(meter(4, 4, false), "04 00 00 04 03");
  EXPECT_EQ(meter(6, 8, false), "04 00 00 06 04");
  EXPECT_EQ(meter(3, 2, false), "04 00 00 03 02");
  EXPECT_EQ(meter(2, 2, true), "04 00 00 02 82");
  EXPECT_EQ(meter(0, 0, false), "04 00 00 00 01");
  EXPECT_EQ(meter(3, 16, false), "04 00 00 03 05");
  EXPECT_EQ(meter(5, 1, false), "04 00 00 05 01");
  EXPECT_EQ(meter(7, 12, false), "04 00 00 07 04");  // rounded down
  EXPECT_EQ(meter(255, -4, false), "04 00 00 FF 01");
  EXPECT_EQ(meter(4, 4, true), "04 00 00 04 83");
}

TEST(Meter, EveryDenominatorGivesOnePlusTheHalvingsDownToOne) {
  for (int q = -40; q <= 32767; q += q < 300 ? 1 : 61) {
    int code = 1;
    for (int d = q; d > 1; d /= 2) ++code;
    char expected[32];
    std::snprintf(expected, sizeof expected, "04 00 00 03 %02X", code);
    ASSERT_EQ(meter(3, static_cast<int16_t>(q), false), expected) << "denominator " << q;
  }
  EXPECT_EQ(meter(3, 32767, true), "04 00 00 03 8F");
}

TEST(Meter, NumeratorOutsideAByteFails) {
  Writer t;
  t.score.add_meter(300, 4, false);
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }),
            "meter numerator 300 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "04 00 00");
}

TEST(Bar, EachBarKind) {
  const char* expected[] = {"05 00 00 00", "05 00 00 01", "05 00 00 02",
                            "05 00 00 03", "05 00 00 04", "05 00 00 05"};
  for (int b = number_of(BarLine::Single); b <= number_of(BarLine::RepeatEndStart); ++b) {
    Writer t;
    t.score.add_bar_line(static_cast<BarLine>(b));
    t.w.write_note_object(t.score.last_note_object());
    EXPECT_EQ(t.bytes(), expected[b]);
  }
}

TEST(NoteObject, SlurNoteObjectCannotBeWritten) {
  Writer t;
  t.score.add_rest(0).kind = NoteObjectKind::Slur;
  EXPECT_EQ(reason_of([&] { t.w.write_note_object(t.score.last_note_object()); }), "cannot write a slur note object");
  EXPECT_EQ(t.bytes(), "06 00");
}

TEST(NoteObject, SignsAndDurationalRecordsDirectly) {
  Writer t;
  t.w.write_clef(Clef::Bass);
  t.w.write_key_signature(14);
  t.w.write_bar_line(BarLine::End);
  t.w.write_meter(6, 8, false);
  t.score.add_rest(64);
  t.w.write_rest(t.score.last_note_object());
  t.score.add_chord(one_note(), 32, false);
  t.w.write_chord(t.score.last_note_object());
  t.w.write_durational(t.score.last_note_object());
  EXPECT_EQ(t.bytes(), "5A 0E 02 06 04 00 02 00 00 03 00 01 05 10 00 03");
}

}  // namespace
}  // namespace brevane
