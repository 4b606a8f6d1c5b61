// Font records and references, the four drawing-object records and
// the drawing object array.
#include <gtest/gtest.h>

#include <string>

#include "WriteCapella/Writer_testutil.h"

namespace brevane {
namespace {

using testing::GuardedSink;
using testing::norm;
using testing::reason_of;
using testing::Writer;

const std::string kSlurLow1 = "09 00 00 00 3E 00 01 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64";
const std::string kBracket3 = "0D 00 00 00 3E 00 02 E0 FB 80 6A FF 00 80 6A FF 00 01 00 03";

// The font record of Font::Times12 (46 bytes), the first font of every file.
const std::string kTimes12Record = norm(R"(
  00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 00 03 02 00 02 00
  0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E)");

TEST(FontTable, FirstUseWritesTheRecordLaterUsesTheNumber) {
  Writer t;
  t.w.write_font(Font::Times12);
  EXPECT_EQ(t.bytes(), kTimes12Record);
  EXPECT_EQ(t.sink.size(), 46u);
  EXPECT_EQ(t.w.fonts().number(Font::Times12), 1);
  EXPECT_EQ(t.w.fonts().count(), 1);
  t.sink.take();
  t.w.write_font(Font::Times12);
  EXPECT_EQ(t.bytes(), "01");
  EXPECT_EQ(t.w.fonts().count(), 1);
}

TEST(FontTable, FontsAreNumberedInTheOrderOfFirstUse) {
  Writer t;
  t.w.write_font(Font::Arial6);
  t.w.write_font(Font::Times8);
  t.sink.take();
  t.w.write_font(Font::Times8);
  t.w.write_font(Font::Arial6);
  EXPECT_EQ(t.bytes(), "02 01");
  EXPECT_EQ(t.w.fonts().count(), 2);
}

TEST(FontTable, SizeNameAndCharacterSetOfEachFont) {
  // Size word, character set byte and face name, by Font.
  struct Case {
    Font font;
    const char* size;
    const char* character_set;
    const char* name;
  } cases[] = {
      {Font::First, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {Font::Times8, "40 1F", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {Font::Times10, "10 27", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {Font::Times12, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
      {Font::Arial6, "70 17", "00", "05 41 72 69 61 6C"},
      {Font::Arial8, "40 1F", "00", "05 41 72 69 61 6C"},
      {Font::Arial10, "10 27", "00", "05 41 72 69 61 6C"},
      {Font::Arial12, "E0 2E", "00", "05 41 72 69 61 6C"},
      {Font::MusicSymbols12, "E0 2E", "02", "08 63 61 70 65 6C 6C 61 33"},
      {Font::Last, "E0 2E", "00", "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E"},
  };
  for (const Case& c : cases) {
    Writer t;
    t.w.write_font(c.font);
    EXPECT_EQ(t.bytes(), std::string("00 ") + c.size +
                             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 " + c.character_set +
                             " 03 02 00 02 00 " + c.name)
        << "font " << int(c.font);
  }
}

// The extended reading's bold fonts: Arial in 18, 14 and 12 points, of
// weight 700.
TEST(FontTable, BoldFontsOfTheirOwn) {
  struct Case {
    Font font;
    const char* size;
  } cases[] = {{Font::TitleBold, "50 46"}, {Font::SubtitleBold, "B0 36"}, {Font::LabelBold, "E0 2E"}};
  for (const Case& c : cases) {
    Writer t;
    t.w.write_font(c.font);
    EXPECT_EQ(t.bytes(), std::string("00 ") + c.size +
                             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 BC 02 00 00 00 00 00 00 03 02 00 02 00 "
                             "05 41 72 69 61 6C")
        << "font " << int(c.font);
  }
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_font(static_cast<Font>(kFontCount)); }), "cannot write font 13");
}

TEST(FontTable, EveryWriterStartsWithAnEmptyTable) {
  MemorySink first_sink, second_sink;
  ScoreWriter first;
  first.open(first_sink);
  first.write_font(Font::Arial6);
  first.write_font(Font::Times12);
  ScoreWriter second;
  EXPECT_EQ(second.fonts().number(Font::Times12), 0);
  EXPECT_EQ(second.fonts().count(), 0);
  second.open(second_sink);
  second.write_font(Font::Times12);  // a record again, as font 1
  EXPECT_EQ(testing::hex(second_sink.bytes()), kTimes12Record);
  EXPECT_EQ(second.fonts().number(Font::Times12), 1);
}

TEST(SlurRecord, LowShapeUpToTwoNotes) {
  Writer t;
  t.w.write_slur(1);
  EXPECT_EQ(t.bytes(), kSlurLow1);
  EXPECT_EQ(t.sink.size(), 21u);
  t.sink.take();
  t.w.write_slur(2);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 02 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, HighShapeFromThreeNotes) {
  Writer t;
  t.w.write_slur(3);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 03 E0 20 B0 50 88 E0 88 00 B0 00 00 06 00 64");
  t.sink.take();
  t.w.write_slur(8191);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 FF FF 20 B0 50 88 E0 88 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, ZeroAndMinusOneNotesKeepTheLowShape) {
  Writer t;
  t.w.write_slur(0);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 00 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
  t.sink.take();
  t.w.write_slur(-1);
  EXPECT_EQ(t.bytes(), "09 00 00 00 3E 00 FF DF 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64");
}

TEST(SlurRecord, MoreThan8191NotesFailsBeforeTheRecord) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_slur(8192); }), "slur over 8192 notes");
  EXPECT_EQ(reason_of([&] { t.w.write_slur(9000); }), "slur over 9000 notes");
  EXPECT_EQ(t.sink.size(), 0u);
}

// An ending of the extended reading: its span in the head word, its hooks
// and list flag, its first number in the low half of the last byte and its
// last in the high half.
TEST(RepeatEndingRecord, SpanHooksAndNumbers) {
  struct Case {
    int16_t first, last, span;
    uint8_t flags;
    const char* bytes;
  } cases[] = {
      {1, 1, 7, 3, "0C 00 00 00 3E 00 07 E0 CE 80 96 00 80 70 FF 00 03 11"},
      {2, 2, 0, 1, "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 22"},
      {1, 3, 12, 9, "0C 00 00 00 3E 00 0C E0 CE 80 96 00 80 70 FF 00 09 31"},
      {2, 2, 4095, 2, "0C 00 00 00 3E 00 FF EF CE 80 96 00 80 70 FF 00 02 22"},
  };
  for (const Case& c : cases) {
    Writer t;
    t.w.write_repeat_ending(c.first, c.last, c.span, c.flags);
    EXPECT_EQ(t.bytes(), c.bytes);
  }
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_repeat_ending(1, 1, 4096, 1); }), "repeat ending over 4096 notes");
  EXPECT_EQ(t.sink.size(), 0u);  // before the record
  EXPECT_EQ(reason_of([&] { t.w.write_repeat_ending(1, -2, 0, 1); }), "repeat ending -2 is negative");
  EXPECT_EQ(t.sink.size(), 17u);  // at its last byte
}

TEST(RepeatEndingRecord, NumberModSixteenInBothHalvesOfTheLastByte) {
  const std::string body = "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 ";
  struct Case {
    int16_t n;
    const char* last;
  } cases[] = {{1, "11"}, {2, "22"}, {15, "FF"}, {16, "00"}, {17, "11"}, {0, "00"}, {-16, "00"}};
  for (const Case& c : cases) {
    Writer t;
    t.w.write_repeat_ending(c.n);
    EXPECT_EQ(t.bytes(), body + c.last) << "volta " << c.n;
    EXPECT_EQ(t.sink.size(), 18u);
  }
}

TEST(RepeatEndingRecord, NegativeNumberFailsBeforeTheLastByte) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_repeat_ending(-3); }), "repeat ending -3 is negative");
  EXPECT_EQ(t.bytes(), "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01");
}

TEST(BracketRecord, TupletOfThree) {
  Writer t;
  t.w.write_tuplet_bracket(3);
  EXPECT_EQ(t.bytes(), kBracket3);
  EXPECT_EQ(t.sink.size(), 20u);
}

TEST(BracketRecord, NumberEntersTheWordAndTheLastByte) {
  Writer t;
  t.w.write_tuplet_bracket(0);
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FF DF FB 80 6A FF 00 80 6A FF 00 01 00 00");
  t.sink.take();
  t.w.write_tuplet_bracket(255);
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FE E0 FB 80 6A FF 00 80 6A FF 00 01 00 FF");
}

TEST(BracketRecord, NumberOutsideAByteFailsAtTheLastByte) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_tuplet_bracket(256); }), "tuplet bracket number 256 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FF E0 FB 80 6A FF 00 80 6A FF 00 01 00");
  t.sink.take();
  EXPECT_EQ(reason_of([&] { t.w.write_tuplet_bracket(-1); }), "tuplet bracket number -1 is negative");
  EXPECT_EQ(t.bytes(), "0D 00 00 00 3E 00 FE DF FB 80 6A FF 00 80 6A FF 00 01 00");
}

TEST(BracketRecord, NumberAbove8192FailsBeforeTheRecord) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_tuplet_bracket(8193); }), "tuplet bracket over 8193 notes");
  EXPECT_EQ(t.sink.size(), 0u);
}

TEST(WedgeRecord, BelowTheStaffOverTheNotesItSpans) {
  // The span in the head word; the line from (0, 200) two staff spaces per
  // note to the right, colour 0, width 1; height 24, 0x80 where it closes.
  struct Case {
    int16_t span;
    bool decrescendo;
    const char* hex;
  } cases[] = {
      {2, false, "0B 00 00 00 3E 00 02 E0 00 80 C8 00 80 80 00 80 C8 00 00 01 18"},
      {3, true, "0B 00 00 00 3E 00 03 E0 00 80 C8 00 80 C0 00 80 C8 00 00 01 98"},
      {1, false, "0B 00 00 00 3E 00 01 E0 00 80 C8 00 40 80 C8 00 00 01 18"},
      {499, false, "0B 00 00 00 3E 00 F3 E1 00 80 C8 00 80 C0 7C 80 C8 00 00 01 18"},
      {500, true, "0B 00 00 00 3E 00 F4 E1 00 80 C8 00 80 00 7D 80 C8 00 00 01 98"},
      {4095, false, "0B 00 00 00 3E 00 FF EF 00 80 C8 00 80 00 7D 80 C8 00 00 01 18"},
  };
  for (const Case& c : cases) {
    Writer t;
    t.w.write_wedge(c.span, c.decrescendo);
    EXPECT_EQ(t.bytes(), c.hex) << "span " << c.span;
  }
}

TEST(TrillLineRecord, AboveTheStaffWithTheTrillSign) {
  Writer t;
  t.w.write_trill_line(1);
  EXPECT_EQ(t.bytes(), "0F 00 00 00 3E 00 01 E0 00 40 9C 00 01");
  t.sink.take();
  t.w.write_trill_line(4095);
  EXPECT_EQ(t.bytes(), "0F 00 00 00 3E 00 FF EF 00 80 00 7D 9C 00 01");
}

TEST(WedgeRecord, ASpanOutside1To4095FailsBeforeTheRecord) {
  // A reader drops a line that ends on the note it begins on, and the head
  // word holds twelve bits of span.
  for (int16_t span : {0, -1, 4096, 8191}) {
    Writer t;
    EXPECT_EQ(reason_of([&] { t.w.write_wedge(span, false); }), "wedge over " + std::to_string(span) + " notes");
    EXPECT_EQ(reason_of([&] { t.w.write_trill_line(span); }), "trill line over " + std::to_string(span) + " notes");
    EXPECT_EQ(t.sink.size(), 0u);
  }
}

TEST(TextRecord, FirstUseOfAFontWritesItsRecordThenItsNumber) {
  Writer t;
  t.w.write_font(Font::Times12);  // fonts 1 and 2, as the score file defines them
  t.w.write_font(Font::Times10);
  t.sink.take();
  t.w.write_text("Hi", Font::Arial12, 1, 1100, -450);
  EXPECT_EQ(t.bytes(), norm(R"(
    03 00 00 00 3E 00 00 E0  80 4C 04 80 3E FE  01
    00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 00 03 02 00 02 00  05 41 72 69 61 6C
    02 48 69)"));
  EXPECT_EQ(t.w.fonts().number(Font::Arial12), 3);
  t.sink.take();
  t.w.write_text("Hi", Font::Arial12, 1, 1100, -450);
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 80 4C 04 80 3E FE 01 03 02 48 69");
}

TEST(TextRecord, ATextOfEveryLengthIsItsBytesCutAt255) {
  // Short texts are copied in pieces that depend on their length: every
  // length up to 300 gives the text's own bytes after its counted length.
  for (size_t n = 0; n <= 300; ++n) {
    Writer t;
    t.w.write_font(Font::Times12);  // font 1, as after the score layout block
    t.sink.take();
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i % 26);
    t.w.write_text(text, Font::Times12, 1, 2, 3);
    const size_t kept = n < 255 ? n : 255;
    const std::string length = kept < 254 ? std::string(1, static_cast<char>(kept))
                                          : std::string("\xFE") + static_cast<char>(kept) + '\0';
    EXPECT_TRUE(t.sink.bytes() == std::string("\x03\0\0\0\x3E\0\0\xE0\x02\x03\x01\x01", 12) + length +
                                      text.substr(0, kept))
        << "length " << n;
  }
}

TEST(TextRecord, TheLargestTextKeepsWithinTheRoomItAsksFor) {
  // A text of 255 bytes at the largest offset (two integers of five bytes)
  // in a font met before takes 278 bytes; written where the sink's buffer
  // has just fewer than that left, it goes on in the next one, and no byte
  // lands beyond the buffer.
  const std::string text(255, 'x');
  Writer expected;
  expected.w.number_head_fonts();
  expected.w.write_text(text, Font::Times12, 0, 32767, 32767);
  ASSERT_EQ(expected.sink.size(), 278u);
  for (size_t left = 270; left <= 280; ++left) {
    GuardedSink guarded;
    ScoreWriter w;
    w.open(guarded);
    w.number_head_fonts();
    const std::string before(GuardedSink::kBuffer - left, '\x11');
    guarded.write(before);
    w.write_text(text, Font::Times12, 0, 32767, 32767);
    EXPECT_TRUE(guarded.bytes() == before + std::string(expected.sink.bytes())) << left;
    EXPECT_TRUE(guarded.guard_intact()) << left;
  }
}

TEST(TextRecord, Capella12FontRecord) {
  Writer t;
  t.w.write_text("", Font::MusicSymbols12, 0, 0, 0);
  EXPECT_EQ(t.bytes(), norm(R"(
    03 00 00 00 3E 00 00 E0  00 00  00
    00 E0 2E  00 00 00 00 00 00 00 00 00 00 00 00 00 00  90 01 00 00 00 00 00 02 03 02 00 02 00
    08 63 61 70 65 6C 6C 61 33
    00)"));
}

TEST(TextRecord, AlignmentOutsideAByteFailsAfterThePoint) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_text("x", Font::Times12, 256, 5, -5); }),
            "text alignment 256 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 05 FB");
}

TEST(TextRecord, AValueThatNamesNoFontFailsAfterTheAlignment) {
  for (int f : {kFontCount, 200, 255}) {
    Writer t;
    EXPECT_EQ(reason_of([&] { t.w.write_text("x", static_cast<Font>(f), 1, 5, -5); }),
              "cannot write font " + std::to_string(f));
    EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 05 FB 01");
    EXPECT_EQ(t.w.fonts().count(), 0);
  }
}

TEST(TextRecord, OffsetOutsideTheCompactRangeFailsAfterThe7F) {
  Writer t;
  EXPECT_EQ(reason_of([&] { t.w.write_text("x", Font::Times12, 0, 3, -32767); }),
            "text position -32767 is below -32766, the smallest the score file holds");
  EXPECT_EQ(t.bytes(), "03 00 00 00 3E 00 00 E0 03 7F");
}

// A chord with the given drawing objects, built as the reader builds it.
struct Drawn {
  Writer t;
  DrawObject* add(DrawObjectKind kind) { return &t.score.add_draw_object(kind); }
  NoteObject* note() {
    ChordNotes a;
    a.count = 1;
    t.score.add_chord(a, 64, false);
    t.score.attach_pending_draw_objects(t.score.last_note_object());
    return t.score.last_note_object();
  }
};

TEST(DrawObjectArray, TieThenBracketInTheOrderAdded) {
  Drawn d;
  d.add(DrawObjectKind::Slur)->slur_span = 1;
  d.add(DrawObjectKind::TupletBracket)->tuplet_number = 3;
  d.t.w.write_draw_objects(d.note());
  EXPECT_EQ(d.t.bytes(), "02 " + kSlurLow1 + " " + kBracket3);
}

TEST(DrawObjectArray, EachKindTakesItsOwnField) {
  Drawn d;
  d.add(DrawObjectKind::RepeatEnding)->ending_number = 2;
  DrawObject* text = d.add(DrawObjectKind::SimpleText);
  text->text = "Hi";
  text->font = Font::Times12;
  text->align = 1;
  text->dx = -5;
  text->dy = 5;
  d.t.w.write_font(Font::Times12);  // font 1, as after the score layout block
  d.t.sink.take();
  d.t.w.write_draw_objects(d.note());
  EXPECT_EQ(d.t.bytes(),
            "02 0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 22 "
            "03 00 00 00 3E 00 00 E0 FB 05 01 01 02 48 69");
}

TEST(DrawObjectArray, WedgesAndTrillLinesTakeTheSpanAndTheirDirection) {
  Drawn d;
  DrawObject* wedge = d.add(DrawObjectKind::Wedge);
  wedge->slur_span = 3;
  wedge->decrescendo = true;
  d.add(DrawObjectKind::Trill)->slur_span = 1;
  d.add(DrawObjectKind::Wedge)->slur_span = 1;
  d.t.w.write_draw_objects(d.note());
  EXPECT_EQ(d.t.bytes(),
            "03 0B 00 00 00 3E 00 03 E0 00 80 C8 00 80 C0 00 80 C8 00 00 01 98 "
            "0F 00 00 00 3E 00 01 E0 00 40 9C 00 01 "
            "0B 00 00 00 3E 00 01 E0 00 80 C8 00 40 80 C8 00 00 01 18");
}

TEST(DrawObjectArray, CountByteIsTheQueueCountAndTheWalkFollowsNext) {
  Drawn d;
  d.add(DrawObjectKind::Slur)->slur_span = 1;
  NoteObject* o = d.note();
  o->draw_objects.count = 3;  // the count is written as it stands
  d.t.w.write_draw_objects(o);
  EXPECT_EQ(d.t.bytes(), "03 " + kSlurLow1);
}

TEST(DrawObjectArray, MoreThan255ObjectsFailBeforeTheCount) {
  Drawn d;
  for (int i = 0; i < 256; ++i) d.add(DrawObjectKind::Slur);
  NoteObject* o = d.note();
  EXPECT_EQ(reason_of([&] { d.t.w.write_draw_objects(o); }), "more than 255 drawing objects on one note");
  EXPECT_EQ(d.t.sink.size(), 0u);
}

TEST(DrawObjectArray, ExactlyTwoHundredFiftyFiveObjects) {
  Drawn d;
  for (int i = 0; i < 255; ++i) d.add(DrawObjectKind::Slur)->slur_span = 1;
  d.t.w.write_draw_objects(d.note());
  EXPECT_EQ(d.t.sink.size(), 1u + 255u * 21u);
  EXPECT_EQ(d.t.bytes().substr(0, 2), "FF");
}

TEST(DrawObjectArray, AFailingObjectLeavesTheObjectsBeforeItAndItsOwnBytes) {
  Drawn d;
  DrawObject* text = d.add(DrawObjectKind::SimpleText);
  text->text = "Hi";
  text->font = Font::Times12;
  d.add(DrawObjectKind::TupletBracket)->tuplet_number = 256;
  d.t.w.write_font(Font::Times12);
  d.t.sink.take();
  NoteObject* o = d.note();
  EXPECT_EQ(reason_of([&] { d.t.w.write_draw_objects(o); }), "tuplet bracket number 256 is too large (at most 255)");
  EXPECT_EQ(d.t.bytes(),
            "02 03 00 00 00 3E 00 00 E0 00 00 00 01 02 48 69 "
            "0D 00 00 00 3E 00 FF E0 FB 80 6A FF 00 80 6A FF 00 01 00");
}

TEST(DrawObjectArray, AnyOtherKindCannotBeWritten) {
  Drawn d;
  d.add(DrawObjectKind::TupletBracket)->tuplet_number = 3;
  d.add(DrawObjectKind::Line);
  d.add(DrawObjectKind::Slur);
  NoteObject* o = d.note();
  EXPECT_EQ(reason_of([&] { d.t.w.write_draw_objects(o); }), "cannot write a drawing object of kind 6");
  EXPECT_EQ(d.t.bytes(), "03 " + kBracket3);
}

}  // namespace
}  // namespace brevane
