#include "ABC_Parser/Marks.h"
#include "ABC_Parser/Texts.h"
#include "ABC_Parser/Voices.h"

#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"

namespace brevane {
namespace {

// The body of a one-line tune read with the extended reading (after its
// clef), or its warnings.
struct Tune {
  Reader r;
  explicit Tune(const std::string& body, bool extended = true)
      : r("X:1\nL:1/4\nK:C\n" + body + "\n", false, extended) {
    testutil::parse(r);
  }
  std::string notes() const {
    std::string t = testutil::score_text(r.score);
    const std::string head = "S120b2 T12 4/4: clef0 ";
    return t.rfind(head, 0) == 0 ? t.substr(head.size()) : t;
  }
};

const std::string kX = "\"X:1\"/2,0,-300,-150";

TEST(Decorations, MarksOnTheirNotes) {
  struct {
    const char* body;
    std::string notes;
  } cases[] = {
      // dynamics and ornaments as music symbols, above or below
      {"c !p!d !ffff!e", "N0/64[" + kX + "] N1/64[\"p\"/8,1,20,250] N2/64[\"h\"/8,1,20,250]"},
      {"c +fermata+d !invertedfermata!e H f T g", "N0/64[" + kX + "] N1/64[\"u\"/8,1,20,-150] N2/64[\"k\"/8,1,20,250] "
                                                  "N3/64[\"u\"/8,1,20,-150] N4/64[\"t\"/8,1,20,-150]"},
      {"c !mordent!d !pralltriller!e !roll!f", "N0/64[" + kX + "] N1/64[\"x\"/8,1,20,-150] N2/64[\"l\"/8,1,20,-150] "
                                               "N3/64[\"w\"/8,1,20,-150]"},
      // articulations as the chord's code; L is an accent
      {"c !accent!d !tenuto!e !wedge!f !^!g L a !staccato!b",
       "N0/64[" + kX + "] N1/64.5 N2/64.2 N3/64.4 N4/64.6 N5/64.5 N6/64.1"},
      // wedges and trill lines from the first note to the last: readers end
      // them where the note after the last begins, where the line has one
      {"c !<(!d e !<)!f !>(!g !>)!a", "N0/64[" + kX + "] N1/64[cresc3] N2/64 N3/64 N4/64[dim1] N5/64"},
      {"c !trill(!d e f !trill)!g c", "N0/64[" + kX + "] N1/64[trill4] N2/64 N3/64 N4/64 N0/64"},
      // readers end them within the system: with the line; over no note they go
      {"c !<(!d e\nf !<)!g", "N0/64[" + kX + "] N1/64[cresc1] N2/64\nS120b2 T0 4/4: clef0 N3/64 N4/64"},
      {"c !<(!!<)!d !>(!e", "N0/64[" + kX + "] N1/64[cresc1] N2/64"},
      // texts above the staff; any other decoration is passed over
      {"c !segno!d !D.C.!e !arpeggio!f", "N0/64[" + kX + "] N1/64[\"Segno\"/2,1,20,-250] N2/64[\"D.C.\"/2,1,20,-250] N3/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tune(c.body).notes(), c.notes) << c.body;
  // Without the extended reading the same decorations are passed over.
  EXPECT_EQ(Tune("c !p!d !<(!e !<)!f H g", false).notes(), "N0/64[" + kX + "] N1/64 N2/64 N3/64 N4/64");
}

// A tie sets the tie byte of both chords (2 from, 1 to; 3 on a chord that
// ends one and starts the next), across bar lines and lines, passing grace
// notes; a tie on a rest is dropped.
TEST(Decorations, TiesAreTies) {
  EXPECT_EQ(Tune("c-|c-c {d}c z- c\nc-\nc").notes(),
            "N0/64~2[" + kX + "] | N0/64~3 N0/64b2~1 g1/64b2 N0/64 z64 N0/64\nS120b2 T0 4/4: clef0 N0/64~2\n"
            "S120b2 T0 4/4: clef0 N0/64~1");
  EXPECT_EQ(Tune("c-c", false).notes(), "N0/64[" + kX + " slur1] N0/64");
  // A tie after a head inside the brackets ties the chord (the "-" was a
  // head of its own, a third note).
  EXPECT_EQ(Tune("[c2-e2-][c2e2]").notes(), "N0,2/128~2[" + kX + "] N0,2/128~1");
  EXPECT_EQ(Tune("[c-e]", false).notes(), "N0,0,2/64[" + kX + "]");
}

// A key's accidentals of its own hold for every bar: in K:C ^f the f is
// F sharp (the score's key has no signature: the note says so).
TEST(Decorations, KeyWithAccidentalsOfItsOwn) {
  EXPECT_EQ(Tune("f =f | f").notes(), "N3/64[" + kX + "] N3/64 | N3/64");
  Reader r("X:1\nL:1/4\nK:C ^f\nf =f | f\n", false, true);
  testutil::parse(r);
  EXPECT_EQ(testutil::score_text(r.score), "S120b2 T12 4/4: clef0 N3@24/64[" + kX + "] N3/64 | N3@24/64");
  Reader plain("X:1\nL:1/4\nK:C ^f\nf\n");
  testutil::parse(plain);
  EXPECT_EQ(testutil::score_text(plain.score), "S120b2 T12 4/4: clef0 N3/64[" + kX + "]");
}

// One element no longer loses the book: a note longer than a dotted double
// whole is written as tied whole notes and the rest (so is a double whole
// note, which readers take for a whole one), a chord of more than eight
// heads keeps its eight highest; each said once.
TEST(Decorations, LongNotesAndLargeChords) {
  Tune t("c16- c z20 [CEGcegc'e'g']");
  EXPECT_EQ(t.notes(), "N0/256~2[" + kX + "] N0/256~3 N0/256~3 N0/256~3 N0/64~1 z256 z256 z256 z256 z256 "
                       "N11,-5,-3,0,2,4,7,9/64");
  EXPECT_EQ(Tune("c8 c6 z8").notes(), "N0/256~2[" + kX + "] N0/256~1 N0/384 z256 z256");
  EXPECT_TRUE(Tune("c8").r.warnings.all().empty());
  ASSERT_EQ(t.r.warnings.all().size(), 2u);
  EXPECT_EQ(t.r.warnings.all()[0].reason, "note longer than a double whole note; written as tied notes");
  EXPECT_EQ(t.r.warnings.all()[0].line, 4);
  EXPECT_EQ(t.r.warnings.all()[1].reason, "chord of more than 8 notes; its 8 highest are kept");
  EXPECT_EQ(t.r.warnings.all()[1].column, 23);  // the tenth head, g'; C, the lowest, gave way to it first
  // Without it the same from four whole notes on (its tie, a slur, from the
  // last); a double whole note stays one.
  Tune plain("c16- c c8 z20 [CEGcegc'e'g']", false);
  EXPECT_EQ(plain.notes(), "N0/256~2[" + kX + "] N0/256~3 N0/256~3 N0/256~1[slur1] N0/64 N0/512 z256 z256 "
                           "z256 z256 z256 N11,-5,-3,0,2,4,7,9/64");
  ASSERT_EQ(plain.r.warnings.all().size(), 2u);
}

// The tune's tempo as a text on its first note; the page's title, composer
// and lyricist for a file of one tune.
TEST(Decorations, TempoTextAndPageTexts) {
  Reader one("X:1\nT:Song\nT:Other\nC: Someone\nA:Poet\nQ:\"Allegro\" 3/8=60\nK:C\nc\n", false, true);
  testutil::parse(one);
  // The title block: each text a row of its own, from the reference number
  // at the top to the tempo.
  EXPECT_EQ(testutil::score_text(one.score),
            "S120b2 T12 4/4: clef0 N0/32[\"X:1\"/2,0,-300,-779 \"Song\"/10,1,1100,-642 \"Other\"/11,1,1100,-517 "
            "\"Someone\"/6,2,2300,-424 \"Poet\"/6,2,2300,-337 \"Allegro 3/8 = 60\"/2,0,0,-250]");
  EXPECT_EQ(one.score.tree().page.title, "Song");
  EXPECT_EQ(one.score.tree().page.subtitle, "Other");
  EXPECT_EQ(one.score.tree().page.composer, "Someone");
  EXPECT_EQ(one.score.tree().page.lyricist, "Poet");
  Reader two("X:1\nT:A\nK:C\nc\n\nX:2\nT:B\nK:C\nd\n", false, true);
  testutil::parse(two);
  EXPECT_EQ(two.score.tree().page.title, "");
  EXPECT_EQ(tempo_text("120"), "1/4 = 120");
  EXPECT_EQ(tempo_text("1/2 = 60 \"slow\""), "slow 1/2 = 60");
  EXPECT_EQ(tempo_text("\"Lento\""), "Lento");
}

// A bar line marks the first note after it for the words' "|", and
// leaves nothing on the notes: an element that fails after it (an
// accidental or a letter without a note) takes no texts off the note before
// it, in the extended reading as in the plain one.
TEST(Decorations, ABarLineLeavesTheNotesAsTheyAre) {
  struct {
    const char* body;
    std::string notes;
  } cases[] = {
      {"[M:2/4]c \"4\"d |=\ne f", "M2/4 N0/64[" + kX + "] N1/64[\"4\"/2,1,20,-100]\nS120b2 T0 2/4: clef0 N2/64 N3/64"},
      {"[M:2/4]c \"4\"d | k e f", "M2/4 N0/64[" + kX + "] N1/64[\"4\"/2,1,20,-100] N2/64 N3/64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tune(c.body).notes(), c.notes) << c.body;
    EXPECT_EQ(Tune(c.body, false).notes(), c.notes) << c.body << " (plain)";
  }
  // The "|" of the words moves on to the note after the bar line, past the
  // element that failed there.
  EXPECT_EQ(Tune("[M:2/4]c d | k e f\nw: one | two").notes(), "M2/4 N0/64'one[" + kX + "] N1/64 N2/64'two N3/64");
}

// The marks room alone, as the events tell it: each decoration's drawing
// object or mark waits for the next note; once the voice is read, the pass
// over its notes makes the tie and the wedge's span of them and takes its
// own marks off the notes.
TEST(MarkRoom, MarksFromTheEventsAndTheirPass) {
  ScoreData score;
  MarkReading marks(score);
  TuneVoice voice;
  voice.lines.emplace_back();
  voice.lines.back().notes = score.make_voice();
  score.use_voice(voice.lines.back().notes);
  ChordNotes c;
  c.count = 1;
  auto note = [&] { score.attach_pending_draw_objects(&score.add_chord(c, 64, false)); };
  marks.decoration("crescendo(");
  marks.decoration("mf");
  marks.decoration("tenuto");
  marks.tie();
  EXPECT_FALSE(marks.waits_for_note());  // the reading need not tell it of the note
  note();
  marks.bar_line();
  EXPECT_TRUE(marks.waits_for_note());  // the note after the bar line
  marks.decoration("crescendo)");
  note();
  marks.note_appended(*score.last_note_object());
  EXPECT_FALSE(marks.waits_for_note());
  note();
  const NoteObject* first = voice.lines.back().notes->note_objects.head;
  EXPECT_EQ(first->draw_objects.count, 4);
  marks.resolve_marks(voice);
  ASSERT_EQ(first->draw_objects.count, 2);
  EXPECT_EQ(first->draw_objects.head->kind, DrawObjectKind::Wedge);
  EXPECT_EQ(first->draw_objects.head->slur_span, 2);  // to the note after its last
  EXPECT_EQ(first->draw_objects.tail->text, "j");     // mf, a symbol below
  EXPECT_EQ(first->articulation, 2);
  EXPECT_EQ(first->tie, 2);
  EXPECT_EQ(first->next->tie, 1);
  EXPECT_EQ(first->next->draw_objects.count, 0);
}

}  // namespace
}  // namespace brevane
