// The whole file, byte for byte.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "WriteCapella/Writer_testutil.h"

namespace brevane {
namespace {

using testing::norm;
using testing::reason_of;
using testing::Writer;

// Items 1 to 7 of the file (268 bytes), as the file holds them.
const std::string kHead = norm(R"(
  63 61 70 33 2D 76 3A 61
  0C 42 72 65 76 61 6E 65 20 56 30 2E 31
  00
  20 47 65 6E 65 72 61 74 65 64 20 77 69 74 68 20 42 72 65 76 61 6E 65 20 43 6F 6E 76 65 72 74 65 72
  4B 10 01

  78 80 B4 00 04 00  01 00 02  00  03
  00 E0 2E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 00 03 02 00 02 00
    0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E
  03
  01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 31  00 00 00 00
  01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 32  00 00 00 00
  01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 33  00 00 00 00
  00

  31 1D 94 37 00 00 00 00 02 00 01 00 10  00  00 02 07
  00 10 27 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 00 03 02 00 02 00
    0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E
  01
  FE D0 07 FE D0 07 FE D0 07 FE D0 07
)");

// The four bytes after the last system, already in the single-spaced form that the comparisons
// need, so it is joined to the other parts with one space and without norm().
const std::string kTail = "00 00 00 00";

// Each byte is two digits, with one space between bytes, so n bytes make 3n - 1 characters: 803
// characters give (803 + 1) / 3 = 268. An empty string gives 1 / 3 = 0. The result holds only for
// single-spaced text without a space at either end.
size_t hex_size(const std::string& h) { return (h.size() + 1) / 3; }

// An empty score is the smallest file: 268 bytes of head, one byte for the count of systems (0)
// and the four of the tail make 273.
TEST(ScoreFile, ScoreWithoutSystemsIs273Bytes) {
  Writer t;
  t.w.write_score(t.score.tree());
  EXPECT_EQ(hex_size(kHead), 268u);
  EXPECT_EQ(t.bytes(), kHead + " 00 " + kTail);
  EXPECT_EQ(t.sink.size(), 273u);
  // Where the parts of the head begin.
  const std::string_view b = t.sink.bytes();
  EXPECT_EQ(b.substr(8, 1), "\x0C");  // the program's name at 8-20
  // The literal starts with a zero byte, so its length is given: built from the bare pointer, the
  // view would end before that byte and be empty.
  EXPECT_EQ(b.substr(21, 2), std::string_view("\0\x20", 2));  // the empty string at 21, the comment from 22
  EXPECT_EQ(b.substr(55, 3), "\x4B\x10\x01");  // the two numbers and the byte 1 at 55-57
  EXPECT_EQ(b.substr(58, 1), "\x78");        // score layout from 58
  // The layout block is 134 bytes, 58 to 191, and ends with its bracket count, 0 here. The
  // settings take 76 bytes, 192 to 267.
  EXPECT_EQ(b.substr(191, 2), std::string_view("\0\x31", 2));  // ... to 191; settings from 192
  EXPECT_EQ(b.substr(265, 4), std::string_view("\xFE\xD0\x07\0", 4));  // ... to 267; the count at 268
  // Numbers follow first use: Times12 has its record in the layout block and Times10 in the
  // settings after it, so they become 1 and 2 even with no text in the score.
  EXPECT_EQ(t.w.fonts().number(Font::Times12), 1);
  EXPECT_EQ(t.w.fonts().number(Font::Times10), 2);
  EXPECT_EQ(t.w.fonts().count(), 2);
}

// The 134 bytes are 11 of fixed values, 46 for the first font's record, the count of layouts,
// three layouts of 25 and the bracket count. This holds for a fresh writer, since a font already
// numbered would take one byte in place of its record.
TEST(ScoreFile, LayoutBlockIs134BytesAndStaveLayoutsAre25) {
  Writer t;
  t.w.write_score_layout(t.score.tree());
  EXPECT_EQ(t.sink.size(), 134u);
  // Empties the sink, so that the next comparison sees just the bytes written after this point.
  t.sink.take();
  t.w.write_staff_layout(2);
  EXPECT_EQ(t.bytes(), "01 02 00 04 06 00 03 07 58 00 00 50 00 07 53 74 61 76 65 20 32 00 00 00 00");
  t.sink.take();
  // A layout without names differs from its neighbours in its numbered label alone. The number 12
  // has two digits, so the label's length byte goes from 07 to 08 and the layout takes 26 bytes.
  t.w.write_staff_layout(12);
  EXPECT_EQ(t.bytes(), "01 02 00 04 06 00 03 07 58 00 00 50 00 08 53 74 61 76 65 20 31 32 00 00 00 00");
}

// A system: one staff (4/4, top_distance 12), one voice of clef,
// meter, quarter rest and single bar line.
void build_example_system(ScoreData& s) {
  s.add_system();
  s.add_staff(12);
  s.current_staff()->meter_numerator = 4;
  // The file holds the denominator as the width of its binary form: 4 is 100 in binary, three
  // digits, so the staff's byte is 03.
  s.current_staff()->meter_denominator = 4;
  s.current_staff()->alla_breve = false;
  s.add_clef(Clef::Treble);
  s.add_meter(4, 4, false);
  s.add_rest(64);
  s.add_bar_line(BarLine::Single);
}

const std::string kExampleSystem = norm(R"(
  53 00 00 FF 02 78 00 00 12 01
  56 04 03 00 0C 00 00 00 01
  43 0A 01 01 00 00 04
  02 00 00 58  04 00 00 04 03  00 00 00 02 00  05 00 00 00)");

TEST(ScoreFile, TheSystemExample) {
  Writer t;
  build_example_system(t.score);
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 01 " + kExampleSystem + " " + kTail);
}

TEST(ScoreFile, StaffLayoutWithThePartsNames) {
  Writer t;
  // The names take the place of the first two of the four zero bytes that end a layout without
  // names. Each is a length byte and its characters, and the last two zero bytes stay.
  t.w.write_staff_layout(1, "Violin", "Vl.");
  EXPECT_EQ(t.bytes(), norm("01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 31"
                            "  06 56 69 6F 6C 69 6E  03 56 6C 2E  00 00"));
}

// A layout's sound, percussion and lines: the staff-lines byte 1 for one
// line (2 for five), the percussion clef 0x53 as its default clef and the
// percussion byte 1, then program, volume and transposition.
TEST(ScoreFile, StaffLayoutWithItsSoundAndLines) {
  Writer t;
  StaffLayout drums{"Drums", "Dr."};
  drums.percussion = true;
  drums.staff_lines = 1;
  // Program 0 writes the same byte, 00, as a layout that sets no program, so the bytes here cannot
  // tell the two apart. The clarinet below shows where the program goes.
  drums.program = 0;
  t.w.write_staff_layout(1, drums);
  EXPECT_EQ(t.bytes(), norm("01 01 00 04 06 00 03 07 53 01 00 50 00  07 53 74 61 76 65 20 31"
                            "  05 44 72 75 6D 73  03 44 72 2E  00 00"));
  Writer u;
  StaffLayout clarinet{"Clarinet", ""};
  // The program is written as it stands, 71 as 47, and the transposition as a signed byte, -2 as
  // FE. The volume byte 50 between them is the same in all the layouts here.
  clarinet.program = 71;
  clarinet.transposition = -2;
  clarinet.staff_lines = 3;  // no table of lines: five
  u.w.write_staff_layout(2, clarinet);
  EXPECT_EQ(u.bytes(), norm("01 02 00 04 06 00 03 07 58 00 47 50 FE  07 53 74 61 76 65 20 32"
                            "  08 43 6C 61 72 69 6E 65 74  00  00 00"));
}

// The parts of an extended score outside its systems: two named staff
// layouts under a brace, and the page's title, composer and lyricist.
void set_parts(Score& parts) {
  parts.staff_layouts = {{"Violin", "Vl."}, {"Cello", "Vc."}};
  // Written as 01 00 01 01: one bracket, from layout 0 to layout 1 with both ends included, and 01
  // for the brace.
  parts.brackets = {{0, 1, true}};
  // The order is title, composer, lyricist, subtitle. An empty text writes nothing, so this page
  // gives three drawing objects.
  parts.page = {"Song", "Bach", "Poet", ""};
}

// The record of a font at its first use, starting with 00 where a later use has the font's number.
// It differs from kTimes10 in the two bytes after that: E0 2E is 12000 with the low byte first, 10
// 27 is 10000.
const std::string kTimes12 = norm(R"(
  00 E0 2E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 00 03 02 00 02 00
    0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E)");
const std::string kTimes10 = norm(R"(
  00 10 27 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 00 00 00 00 03 02 00 02 00
    0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E)");

// Items 1 to 7 of the file with the parts of set_parts().
const std::string kExtendedHead = norm(R"(
  63 61 70 33 2D 76 3A 61
  0C 42 72 65 76 61 6E 65 20 56 30 2E 31
  00
  20 47 65 6E 65 72 61 74 65 64 20 77 69 74 68 20 42 72 65 76 61 6E 65 20 43 6F 6E 76 65 72 74 65 72
  4B 10 01
  78 80 B4 00 04 00  01 00 02  00  03 )" + kTimes12 + R"(
  02
  01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 31  06 56 69 6F 6C 69 6E  03 56 6C 2E  00 00
  01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20 32  05 43 65 6C 6C 6F  03 56 63 2E  00 00
  01  00 01 01

  31 1D 94 37 00 00 00
  00 42  03
    03 00 00 00 3E 00 00 E0  00 00  01  01  04 53 6F 6E 67
    03 00 00 00 3E 00 00 E0  00 28  02  01  04 42 61 63 68
    03 00 00 00 3E 00 00 E0  00 28  00  01  04 50 6F 65 74
  00 01 00 10
  00  00 02 07 )" + kTimes10 + R"(
  01
  FE D0 07 FE D0 07 FE D0 07 FE D0 07
)");

TEST(ScoreFile, HeadWithTheScoresStaffLayoutsBracketsAndPageTexts) {
  Writer t;
  set_parts(t.score.score_parts());
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kExtendedHead + " 00 " + kTail);
  // The page texts are written between the layout block and the record of Times10. They use
  // Times12, which has its number by then, so each text carries the byte 01 and the numbers stay
  // as in a score without texts.
  EXPECT_EQ(t.w.fonts().number(Font::Times12), 1);
  EXPECT_EQ(t.w.fonts().number(Font::Times10), 2);
}

TEST(ScoreFile, EachPartOfTheHeadIsWrittenWhereTheScoreHasIt) {
  // The page texts the score has, in the order title (with a subtitle as
  // its second line), composer, lyricist, as the background chord's
  // drawing objects; with none the chord has no drawing objects.  Brackets
  // need no layouts of the score's own.
  const std::string title = "03 00 00 00 3E 00 00 E0 00 00 01 01 01 54";
  // The two lines are one text of four characters, T, carriage return, line feed and S, hence the
  // length 04. A subtitle adds to the title's object and not to the count of objects.
  const std::string two_lines = "03 00 00 00 3E 00 00 E0 00 00 01 01 04 54 0D 0A 53";
  // Composer and lyricist share the vertical position 28 and differ in the alignment byte before
  // the font number: 02 here, 00 for the lyricist, 01 for the title.
  const std::string composer = "03 00 00 00 3E 00 00 E0 00 28 02 01 01 43";
  const std::string lyricist = "03 00 00 00 3E 00 00 E0 00 28 00 01 01 4C";
  struct Case {
    PageTexts page;
    std::vector<StaffBracket> brackets;
    // The second byte is 02 without drawing objects and 42 with them: the added 40 says that a
    // count and the objects follow.
    std::string chord;     // the background chord's first bytes
    std::string brackets_hex;
  } cases[] = {
      {{"", "", "", ""}, {}, "00 02", "00"},
      {{"T", "", "", ""}, {}, "00 42 01 " + title, "00"},
      {{"", "C", "", ""}, {}, "00 42 01 " + composer, "00"},
      {{"", "", "L", ""}, {}, "00 42 01 " + lyricist, "00"},
      {{"T", "", "L", ""}, {}, "00 42 02 " + title + " " + lyricist, "00"},
      {{"T", "C", "", "S"}, {}, "00 42 02 " + two_lines + " " + composer, "00"},
      {{"", "", "", ""}, {{0, 2, false}, {1, 1, true}}, "00 02", "02 00 02 00 01 01 01"},
  };
  for (const Case& c : cases) {
    Writer t;
    t.score.score_parts().page = c.page;
    t.score.score_parts().brackets = c.brackets;
    t.w.write_score(t.score.tree());
    std::string expected = kHead;
    // the bracket count closes the layout block; the chord follows the gallery
    expected.replace(expected.find("00 31 1D 94 37 00 00 00 00 02"), 29,
                     c.brackets_hex + " 31 1D 94 37 00 00 00 " + c.chord);
    EXPECT_EQ(t.bytes(), expected + " 00 " + kTail) << c.chord;
  }
}

// Writes `score` as a score is streamed: the systems first, into a sink of
// their own, then the head in front of them.
std::string written_head_last(const Score& score) {
  ScoreWriter w;
  // The parts go to three sinks because their order of writing is not their order in the file.
  // They are joined as head, count and body at the end.
  MemorySink head, count, body;
  w.open(body);
  // Must come before the first system. Otherwise a text there in another font would take number 1,
  // and write_head would fail, as its Times12 must be font 1.
  w.number_head_fonts();
  const System* s = score.systems.head;
  // The count ends the loop, not a null `next`: after the last system its `next` is read but not
  // followed.
  for (int16_t n = 0; n < score.systems.count; ++n, s = s->next) w.write_system(s);
  // The same writer goes on, so it still knows the fonts and the staff layouts that the systems
  // took. The head writes the full records of its two fonts although they have their numbers
  // already.
  w.open(head);
  w.write_head(score);
  w.open(count);
  w.write_system_count(score.systems.count);
  // Back to the sink of the systems: the tail is added after the bytes it already holds.
  w.open(body);
  w.write_tail();
  w.close();
  return testing::hex(std::string(head.bytes()) + std::string(count.bytes()) + std::string(body.bytes()));
}

TEST(ScoreFile, TheHeadWrittenAfterTheSystemsMakesTheSameFile) {
  for (bool extended : {false, true}) {
    Writer t;
    ScoreData& s = t.score;
    if (extended) set_parts(s.score_parts());
    build_example_system(s);
    DrawObject& text = s.add_draw_object(DrawObjectKind::SimpleText);  // a third font, and the two of the head
    text.font = Font::Arial8;
    text.text = "A";
    s.add_rest(64);
    // A drawing object waits until it is attached, so the note object that carries it has to be
    // added first. Here that is the rest just before.
    s.attach_pending_draw_objects(s.last_note_object());
    DrawObject& other = s.add_draw_object(DrawObjectKind::SimpleText);
    // Times10 has its record in the head, which one of the two ways writes after this text. Both
    // must write the number 2 here and no record.
    other.font = Font::Times10;
    other.text = "B";
    s.add_rest(64);
    s.attach_pending_draw_objects(s.last_note_object());
    if (extended) {
      s.add_staff(0);
      // The second staff of the system needs a layout of its own, since the first has layout 0 and
      // two staves of one system may not share one. set_parts() gives the score layouts 0 and 1.
      s.current_staff()->layout = 1;
    }
    t.w.write_score(s.tree());
    EXPECT_EQ(written_head_last(s.tree()), t.bytes()) << "extended " << extended;
  }
}

TEST(ScoreFile, TheHeadsFontsAreNumberedBeforeAnyOther) {
  Writer t;
  // This takes number 1, which the head needs for Times12. From here on the head cannot be written
  // with its fixed numbers, so both ways of starting it must fail.
  t.w.write_font(Font::Arial8);
  EXPECT_EQ(reason_of([&] { t.w.number_head_fonts(); }), "the head's fonts are numbered after other fonts");
  EXPECT_EQ(reason_of([&] { t.w.write_head(t.score.tree()); }), "the head's fonts are numbered after other fonts");
}

// A score whose first system has staves on `layouts` (each 4/4, empty).
void add_staves(ScoreData& s, std::initializer_list<int> layouts) {
  s.add_system();
  for (int layout : layouts) {
    s.add_staff(12);
    s.current_staff()->meter_numerator = 4;
    s.current_staff()->meter_denominator = 4;
    // The cast keeps 0 to 255, the range of a layout index. The tests rely on 255 as the highest
    // index a staff can take.
    s.current_staff()->layout = static_cast<uint8_t>(layout);
  }
}

TEST(ScoreFile, TheLargestSystemHeadKeepsWithinTheRoomItAsksFor) {
  // A system head with every value in its longest form (a bar count of
  // 32767 added: five bytes; a tempo and a count of staves of three) takes
  // 18 bytes; written where the sink's buffer has about that left, it goes
  // on in the next one, and no byte lands beyond the buffer.
  ScoreData s;
  s.add_system();
  s.current_system()->added_bar_count = 32767;
  s.current_system()->tempo = 300;
  // The 254 staves give the smallest count that needs three bytes, FE FE 00; 253 would still fit
  // in one. Each has a layout of its own, as a repeated one would fail.
  for (int layout = 0; layout < 254; ++layout) {
    s.add_staff(12);
    s.current_staff()->meter_numerator = 4;
    s.current_staff()->meter_denominator = 4;
    s.current_staff()->layout = static_cast<uint8_t>(layout);
  }
  Writer expected;
  expected.w.number_head_fonts();
  expected.w.write_system(s.current_system());
  // The 18 bytes are 53, five for the bar count (7F FF 7F 00 00), 00, FF and 02, three for the
  // tempo of 300 (FE 2C 01), then 00 00 12, and three for the count of staves. The check makes
  // sure that the head really has its longest form before the loop relies on it.
  ASSERT_EQ(testing::hex(expected.sink.bytes().substr(0, 18)), "53 7F FF 7F 00 00 00 FF 02 FE 2C 01 00 00 12 FE FE 00");
  // From 12 to 20 bytes left covers a head that does not fit, one that fits exactly (18) and one
  // with room to spare.
  for (size_t left = 12; left <= 20; ++left) {
    testing::GuardedSink guarded;
    ScoreWriter w;
    w.open(guarded);
    w.number_head_fonts();
    // The filler leaves `left` bytes of the buffer free, so the system head starts that far from
    // its end.
    const std::string before(testing::GuardedSink::kBuffer - left, '\x11');
    guarded.write(before);
    w.write_system(s.current_system());
    // Compares the whole output with the reference written to a plain sink: going on in the next
    // buffer may neither lose nor repeat a byte. On failure the message gives `left` and not the
    // long strings.
    EXPECT_TRUE(guarded.bytes() == before + std::string(expected.sink.bytes())) << left;
    EXPECT_TRUE(guarded.guard_intact()) << left;
  }
}

// The head of `score` alone, as a fresh writer writes it.
std::string head_of(const Score& score) {
  // A fresh writer has no fonts numbered and no layouts taken, so its head does not depend on what
  // the tested writer did before.
  Writer h;
  h.w.write_head(score);
  return h.bytes();
}

TEST(ScoreFile, TwoStavesOfOneSystemOnOneLayoutFailBeforeTheSecond) {
  Writer t;
  ScoreData& s = t.score;
  s.score_parts().staff_layouts = {{"A", "a"}, {"B", "b"}};
  // Layout 1 is noted as taken in system 1. The first staff of system 2 may take it again, which
  // notes it for system 2, and the staff after that finds it taken in the system being written.
  add_staves(s, {1, 0});
  add_staves(s, {1, 1});  // the next system takes the layouts anew, but one twice
  EXPECT_EQ(reason_of([&] { t.w.write_score(s.tree()); }), "two staves of one system take staff layout 1");
  // The counts come before what they count, so the output says two systems, and two staves in the
  // second, though the last staff is missing. The failing staff leaves nothing, not even its 56.
  EXPECT_EQ(t.bytes(), head_of(s.tree()) + " 02 " +
                           norm(" 53 00 00 FF 02 78 00 00 12 02  56 04 03 01 0C 00 00 00 00  56 04 03 00 0C 00 00 00 00"
                                " 53 00 00 FF 02 78 00 00 12 02  56 04 03 01 0C 00 00 00 00"));
}

TEST(ScoreFile, AStaffOnALayoutTheHeadLacksFailsBeforeTheHead) {
  // Without layouts of its own the score has three.
  struct Case {
    int layouts;  // of the score's own
    std::initializer_list<int> staves;
    const char* reason;
  } cases[] = {
      {0, {2, 0, 1}, "(no failure)"},
      {0, {3}, "a staff takes staff layout 3 of a score with 3 staff layouts"},
      {1, {0}, "(no failure)"},
      {1, {1}, "a staff takes staff layout 1 of a score with 1 staff layouts"},
      {2, {1, 0}, "(no failure)"},
      {2, {0, 255}, "a staff takes staff layout 255 of a score with 2 staff layouts"},
  };
  for (const Case& c : cases) {
    Writer t;
    // With a count of 0 the list stays empty and the head writes its three standard layouts, so
    // indexes 0 to 2 are valid then.
    for (int i = 0; i < c.layouts; ++i) t.score.score_parts().staff_layouts.push_back({"x", "y"});
    add_staves(t.score, c.staves);
    EXPECT_EQ(reason_of([&] { t.w.write_score(t.score.tree()); }), c.reason) << c.layouts;
    // For the failing cases the sink must be empty: write_score notes the layouts of all staves
    // before the first byte of the head. The systems are not reached.
    if (c.reason[0] != '(') {
      EXPECT_EQ(t.sink.size(), 0u);
    }
  }
  // Written after the systems, the head fails the same way.
  ScoreData s;
  add_staves(s, {0, 1});
  EXPECT_EQ(reason_of([&] { written_head_last(s.tree()); }), "(no failure)");
  // The same tree now has one layout of its own in place of the three standard ones, so the staff
  // on layout 1, accepted a moment ago, is out of range. The systems are written by the time the
  // head finds this.
  s.score_parts().staff_layouts = {{"x", "y"}};
  EXPECT_EQ(reason_of([&] { written_head_last(s.tree()); }),
            "a staff takes staff layout 1 of a score with 1 staff layouts");
  ScoreData u;
  add_staves(u, {0, 255});
  u.score_parts().staff_layouts = {{"x", "y"}, {"x", "y"}};
  EXPECT_EQ(reason_of([&] { written_head_last(u.tree()); }),
            "a staff takes staff layout 255 of a score with 2 staff layouts");
}

TEST(ScoreFile, BracketsLieWithinTheLayouts) {
  struct Case {
    int16_t from, to;
    // Both ends are included and must satisfy 0 <= from <= to < number of layouts. With two
    // layouts 1 to 1 is good, while 0 to 2 and 2 to 2 run past the end, -1 to 0 starts too early
    // and 1 to 0 is reversed.
    bool fails;
  } cases[] = {{0, 1, false}, {1, 1, false}, {0, 2, true}, {-1, 0, true}, {1, 0, true}, {2, 2, true}};
  for (const Case& c : cases) {
    Writer t;
    t.score.score_parts().staff_layouts = {{"x", "y"}, {"x", "y"}};
    // A valid bracket stands in front, so the check has to look beyond the first entry to find the
    // bad one.
    t.score.score_parts().brackets = {{0, 0, true}, {c.from, c.to, false}};
    const std::string reason = reason_of([&] { t.w.write_score(t.score.tree()); });
    if (c.fails) {
      EXPECT_EQ(reason, "bracket over staff layouts " + std::to_string(c.from) + " to " + std::to_string(c.to) +
                            " of a score with 2 staff layouts");
      EXPECT_EQ(t.sink.size(), 0u);
    } else {
      EXPECT_EQ(reason, "(no failure)") << c.from << " " << c.to;
    }
  }
}

TEST(ScoreFile, ImplicitStaffHasTopDistanceZero) {
  Writer t;
  t.score.add_rest(64);  // creates system, staff (top_distance 0) and voice
  t.score.current_staff()->meter_numerator = 3;
  // 8 is 1000 in binary, four digits, so the denominator byte is 04.
  t.score.current_staff()->meter_denominator = 8;
  t.score.current_staff()->alla_breve = false;
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 01 " +
                           norm("53 00 00 FF 02 78 00 00 12 01"
                                " 56 03 04 00 00 00 00 00 01"
                                " 43 0A 01 01 00 00 01  00 00 00 02 00 ") +
                           " " + kTail);
}

TEST(ScoreFile, TempoBeamingAndAllaBreveOfSystemsAndStaves) {
  Writer t;
  t.score.add_system();
  // A tempo up to 253 takes one byte, as FD for the second system here. 300 is 012C and is written
  // as FE and two bytes, low byte first: FE 2C 01.
  t.score.current_system()->tempo = 300;
  t.score.current_system()->beam_mode = 3;
  t.score.add_staff(12);
  t.score.current_staff()->meter_numerator = 2;
  t.score.current_staff()->meter_denominator = 2;
  // Alla breve adds 128 to the denominator's code: a denominator of 2 has code 2, so the byte is
  // 82.
  t.score.current_staff()->alla_breve = true;
  t.score.add_voice();
  t.score.add_system();  // a system without staves
  t.score.current_system()->tempo = 253;
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 02 " +
                           norm("53 00 00 FF 03 FE 2C 01 00 00 12 01"
                                " 56 02 82 00 0C 00 00 00 01"
                                " 43 0A 01 01 00 00 00"
                                " 53 00 00 FF 02 FD 00 00 12 00") +
                           " " + kTail);
}

// The extended reading's marks on a system: its bar count starting again
// (with the bar count it adds) and the page breaking after it (flag 4).
TEST(ScoreFile, BarCountResetAndPageBreakOfASystem) {
  Writer t;
  t.score.add_system();
  t.score.current_system()->page_break = true;
  // Marks the system that is added next, so it has to come before add_system(). The mark is the 01
  // in the second system's record, after the bar count of -1 as FF.
  t.score.restart_bar_count_at_next_system();
  t.score.add_system();
  t.score.current_system()->added_bar_count = -1;
  // Systems are numbered from 1 here, so this marks the second one. The page break turns the flags
  // byte 12 into 16, just as the field set directly does for the first system.
  t.score.break_page_after(2);
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 02 " +
                           norm("53 00 00 FF 02 78 00 00 16 00"
                                " 53 FF 01 FF 02 78 00 00 16 00") +
                           " " + kTail);
}

TEST(ScoreFile, SeveralStavesAndVoices) {
  Writer t;
  ScoreData& s = t.score;
  s.add_staff(12);
  s.current_staff()->meter_numerator = 4;
  s.current_staff()->meter_denominator = 4;
  s.add_voice();
  s.add_bar_line(BarLine::Double);
  s.add_voice();
  s.add_key_signature(7);
  // 130 does not fit a signed byte, so the top distance takes three bytes: 80, then 82 00 with the
  // low byte first. The 12 of the first staff takes one.
  s.add_staff(130);
  s.current_staff()->meter_numerator = 6;
  s.current_staff()->meter_denominator = 8;
  s.current_staff()->layout = 2;  // the byte after the meter
  // No voice has been added to this staff, so the clef creates one: the staff's record ends with a
  // voice count of 01.
  s.add_clef(Clef::Bass);
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 01 " +
                           norm("53 00 00 FF 02 78 00 00 12 02"
                                " 56 04 03 00 0C 00 00 00 02"
                                "   43 0A 01 01 00 00 01  05 00 00 01"
                                "   43 0A 01 01 00 00 01  03 00 00 07"
                                " 56 06 04 02 80 82 00 00 00 00 01"
                                "   43 0A 01 01 00 00 01  02 00 00 5A") +
                           " " + kTail);
}

TEST(ScoreFile, VoiceCountIsACompactSignedInteger) {
  Writer t;
  t.score.add_staff(12);
  t.score.current_staff()->meter_numerator = 4;
  t.score.current_staff()->meter_denominator = 4;
  // 127 is the first count that needs the long form, 80 7F 00, because a leading 7F opens the
  // five-byte form of an integer. An unsigned count would be the single byte 7F.
  for (int i = 0; i < 127; ++i) t.score.add_voice();
  t.w.write_score(t.score.tree());
  std::string voices;
  for (int i = 0; i < 127; ++i) voices += " 43 0A 01 01 00 00 00";
  EXPECT_EQ(t.bytes(),
            kHead + " 01 53 00 00 FF 02 78 00 00 12 01 56 04 03 00 0C 00 00 00 80 7F 00" + voices + " " + kTail);
}

TEST(ScoreFile, OtherCountsAreCompactUnsignedIntegers) {
  Writer t;
  t.score.add_staff(12);
  t.score.current_staff()->meter_numerator = 4;
  t.score.current_staff()->meter_denominator = 4;
  // 200 is C8 in one unsigned byte, where a signed integer would need three.
  for (int i = 0; i < 200; ++i) t.score.add_bar_line(BarLine::Single);
  // Starts at 1 because add_staff() has already created the first system. The 300 systems give the
  // count FE 2C 01.
  for (int i = 1; i < 300; ++i) t.score.add_system();
  t.w.write_score(t.score.tree());
  std::string bars;
  for (int i = 0; i < 200; ++i) bars += " 05 00 00 00";
  std::string empty_systems;
  for (int i = 1; i < 300; ++i) empty_systems += " 53 00 00 FF 02 78 00 00 12 00";
  EXPECT_EQ(t.bytes(), kHead + " FE 2C 01" +
                           " 53 00 00 FF 02 78 00 00 12 01 56 04 03 00 0C 00 00 00 01 43 0A 01 01 00 00 C8" + bars +
                           empty_systems + " " + kTail);
}

TEST(ScoreFile, TextFontsTakeNumbersFromThreeInTheOrderMet) {
  Writer t;
  ScoreData& s = t.score;
  auto text = [&](Font f, const char* str) {
    DrawObject& d = s.add_draw_object(DrawObjectKind::SimpleText);
    d.text = str;
    d.font = f;
  };
  s.add_staff(12);
  s.current_staff()->meter_numerator = 4;
  s.current_staff()->meter_denominator = 4;
  // Arial8 is new, so the text carries the font's full record and the font becomes 3. The next
  // text's Times12 is font 1 from the head, and the text in the second system writes just 03: the
  // numbering runs through the whole file and does not restart with a system.
  text(Font::Arial8, "A");
  text(Font::Times12, "B");
  s.add_rest(64);
  s.attach_pending_draw_objects(s.last_note_object());
  s.add_system();
  s.add_staff(0);
  s.current_staff()->meter_numerator = 4;
  s.current_staff()->meter_denominator = 4;
  text(Font::Arial8, "C");
  s.add_rest(64);
  s.attach_pending_draw_objects(s.last_note_object());
  t.w.write_score(t.score.tree());
  const std::string head = "03 00 00 00 3E 00 00 E0 00 00 00";
  EXPECT_EQ(t.bytes(), kHead + " 02 " +
                           norm("53 00 00 FF 02 78 00 00 12 01 56 04 03 00 0C 00 00 00 01 43 0A 01 01 00 00 01"
                                "  00 00 00 42 02 " +
                                head +
                                "    00 40 1F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01"
                                "    00 00 00 00 00 00 03 02 00 02 00 05 41 72 69 61 6C 01 41 " +
                                head + " 01 01 42  00" +
                                " 53 00 00 FF 02 78 00 00 12 01 56 04 03 00 00 00 00 00 01 43 0A 01 01 00 00 01"
                                "  00 00 00 42 01 " +
                                head + " 03 01 43  00") +
                           " " + kTail);
  EXPECT_EQ(t.w.fonts().number(Font::Arial8), 3);
  EXPECT_EQ(t.w.fonts().count(), 3);
}

TEST(ScoreFile, ListsAreWalkedByTheirCount) {
  Writer t;
  ScoreData& s = t.score;
  s.add_staff(12);
  s.current_staff()->meter_numerator = 4;
  s.current_staff()->meter_denominator = 4;
  s.add_bar_line(BarLine::Single);
  s.add_bar_line(BarLine::Double);
  s.add_bar_line(BarLine::End);
  s.current_voice()->note_objects.count = 2;  // the third bar is not taken
  s.add_system();
  // tree() gives a const reference, hence the cast. The second system stays linked, so a walk that
  // stopped at a null `next` would write it.
  const_cast<Score&>(s.tree()).systems.count = 1;  // nor the second system
  t.w.write_score(t.score.tree());
  EXPECT_EQ(t.bytes(), kHead + " 01 " +
                           norm("53 00 00 FF 02 78 00 00 12 01 56 04 03 00 0C 00 00 00 01 43 0A 01 01 00 00 02"
                                " 05 00 00 00 05 00 00 01") +
                           " " + kTail);
}

TEST(ScoreFile, ANextBeyondTheLastNoteObjectIsNotFollowed) {
  Writer t;
  ScoreData& s = t.score;
  s.add_staff(12);
  s.current_staff()->meter_numerator = 4;
  s.current_staff()->meter_denominator = 4;
  s.add_bar_line(BarLine::Single);
  t.w.write_font(Font::Times12);  // font 1, as after the score layout block
  t.sink.take();
  // A next that must never be followed.
  s.last_note_object()->next = reinterpret_cast<NoteObject*>(uintptr_t{0x10});
  t.w.write_voice(s.current_voice());
  // Restores the end of the list before the score is destroyed or walked again.
  s.last_note_object()->next = nullptr;
  EXPECT_EQ(t.bytes(), "43 0A 01 01 00 00 01 05 00 00 00");
}

TEST(ScoreFile, SystemBeamModeOutsideAByteFails) {
  Writer t;
  t.score.add_system();
  // 256 is the first value that does not fit the byte. The failure comes when the writer reaches
  // the mode, so the four bytes of the system before it are already in the sink.
  t.score.current_system()->beam_mode = 256;
  EXPECT_EQ(reason_of([&] { t.w.write_score(t.score.tree()); }), "beaming mode of a system 256 is too large (at most 255)");
  EXPECT_EQ(t.bytes(), kHead + " 01 53 00 00 FF");
}

TEST(ScoreFile, NegativeTempoFails) {
  Writer t;
  t.score.add_system();
  t.score.current_system()->tempo = -5;
  EXPECT_EQ(reason_of([&] { t.w.write_score(t.score.tree()); }), "tempo -5 is negative");
  // The beaming mode 02 is written before the tempo, so it is the last byte that arrives.
  EXPECT_EQ(t.bytes(), kHead + " 01 53 00 00 FF 02");
}

TEST(ScoreFile, StaffMeterNumeratorOutsideAByteFails) {
  Writer t;
  t.score.add_staff(12);
  t.score.current_staff()->meter_numerator = 300;
  t.score.current_staff()->meter_denominator = 4;
  EXPECT_EQ(reason_of([&] { t.w.write_score(t.score.tree()); }), "meter numerator 300 is too large (at most 255)");
  // The system's head is complete with its count of one staff, and the staff has its leading 56.
  // The numerator is checked just before its own byte.
  EXPECT_EQ(t.bytes(), kHead + " 01 53 00 00 FF 02 78 00 00 12 01 56");
}

TEST(ScoreFile, NoteFailureInsideASystemLeavesTheBytesBeforeIt) {
  Writer t;
  build_example_system(t.score);
  ChordNotes a;
  a.count = 1;
  t.score.add_chord(a, 1024, false);
  EXPECT_EQ(reason_of([&] { t.w.write_score(t.score.tree()); }), "duration 1024 is too long for a note");
  // The voice count is 5 now; everything up to the chord's dot byte is there.
  std::string expected = kExampleSystem;
  // The voice's first seven bytes are 20 characters. Their last byte, the count of note objects,
  // goes from 04 to 05, since it is written before the chord fails.
  expected.replace(expected.find("43 0A 01 01 00 00 04"), 20, "43 0A 01 01 00 00 05");
  EXPECT_EQ(t.bytes(), kHead + " 01 " + expected + " 01 00 00");
}

// A sink that records that it was flushed.
class FlushSink : public MemorySink {
 public:
  // Counts the calls and leaves the stored bytes alone, so the test can still read them after
  // close().
  void flush() override { ++flushes; }
  int flushes = 0;
};

TEST(ScoreFile, OpenWriteClose) {
  ScoreData score;
  ScoreWriter w;
  FlushSink sink;
  w.open(sink);
  w.write_score(score.tree());
  // write_score() leaves the flush to close(), so a caller who skips close() has not had the last
  // bytes handed on.
  EXPECT_EQ(sink.flushes, 0);
  w.close();
  EXPECT_EQ(sink.flushes, 1);
  EXPECT_EQ(sink.size(), 273u);
  EXPECT_EQ(sink.bytes().substr(0, 8), "cap3-v:a");
}

}  // namespace
}  // namespace brevane
