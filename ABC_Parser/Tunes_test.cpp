#include <gtest/gtest.h>

#include <optional>

#include "ABC_Parser/ABC_Parser.h"
#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"

namespace brevane {
namespace {

// The whole input read as the program reads it.
struct Tunes {
  Reader r;
  explicit Tunes(std::string text, bool debug = false) : r(std::move(text), debug) { testutil::parse(r); }
  std::string score() const { return testutil::score_text(r.score); }
  std::string console() const { return r.echo(); }
};

std::string score(std::string text) { return Tunes(std::move(text)).score(); }

// Header texts as rendered: reference number, title, comment.
std::string reference_text(const std::string& s) { return "\"" + s + "\"/2,0,-300,-150"; }
std::string title_text(const std::string& s) { return "\"" + s + "\"/7,1,1100,-450"; }
std::string comment_text(const std::string& s) { return "\"" + s + "\"/4,1,1100,-380"; }
const std::string kReference1 = reference_text("X:1");
const std::string kReference2 = reference_text("X:2");

struct Case {
  const char* in;
  std::string out;
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(score(c.in), c.out) << "input: " << c.in;
}

// The failure that reading the whole of r's input raises.
std::optional<ConversionError> failure_of(Reader& r) {
  try {
    testutil::parse(r);
  } catch (const ConversionError& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  return std::nullopt;
}

TEST(Tune, HeaderTextsInTheirOrderWithTheirFonts) {
  const char* in = "X:1\nT:First\nT:Second\nC:Someone\nK:C\nab\n";
  Tunes t(in);
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + " " + title_text("First  -  Second") + " " +
                           comment_text("C:Someone") + "] N6/32");
  EXPECT_EQ(t.console(), "\nX:1\nTitle: First\nTitle: Second\n");

  // In debug mode the console holds only the echo of the input; the texts
  // are the same.
  Tunes d(in, true);
  EXPECT_EQ(d.score(), t.score());
  EXPECT_EQ(d.console(), std::string("\n") + in);
}

TEST(Tune, TitleKeepsItsLeadingBlanksAndEmptyTitlesJoinNothing) {
  Tunes t("X:1\nT: Song\nT:\nT:Two\nab\n");
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + " " + title_text(" Song  -    -  Two") + "] N6/32");
  EXPECT_EQ(t.console(), "\nX:1\nTitle:  Song\nTitle: \nTitle: Two\n");
  // A first empty title leaves nothing to join to.
  EXPECT_EQ(score("T:\nT:A\nab\n"), "S120b2 T12 4/4: clef0 N5/32[" + title_text("A") + "] N6/32");
}

TEST(Tune, LongTextsAreCutAt255Bytes) {
  const std::string a(200, 'a'), b(200, 'b');
  Tunes t("X:1\nT:" + a + "\nT:" + b + "\nab\n");
  const DrawObject* title = t.r.score.current_voice()->note_objects.head->next->draw_objects.head->next;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, a + "  -  " + std::string(50, 'b'));
  EXPECT_EQ(t.console(), "\nX:1\nTitle: " + a + "\nTitle: " + b + "\n");  // printed whole
}

TEST(Tune, InputWithoutTunes) {
  Tunes t("L:1/8\nK:C\nabc\n");
  EXPECT_EQ(t.score(), "");
  EXPECT_EQ(t.console(), "");
}

TEST(Tune, FileHeaderDefaults) {
  expect_cases({
      // L holds for every tune without its own; K in the file header is ignored.
      {"L:1/16\nK:D\nX:1\nab\n\nX:2\nM:6/8\nab\n",
       "S120b2 T12 4/4: clef0 N5/16[" + kReference1 + "] N6/16\n"
       "S120b3 T12 6/8: clef0 M6/8 N5/16[" + kReference2 + "] N6/16"},
      // M gives bar checks, the staff meter and beam mode, but no meter sign.
      {"M:3/4\nX:1\nabcdef|abc|\n",
       "S120b2 T12 3/4: clef0 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32 N2/32 N3/32 N5/32 N6/32 N0/32 |"},
      {"M:6/8\nX:1\nab\n", "S120b3 T12 6/8: clef0 N5/32[" + kReference1 + "] N6/32"},
      {"Q:1/4=100\nX:1\nab\n\nX:2\ncd\n",
       "S100b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\n"
       "S100b2 T12 4/4: clef0 N0/32[" + kReference2 + "] N1/32"},
      // Lines between tunes change nothing.
      {"X:1\nab\n\nL:1/4\nM:6/8\nQ:1/4=60\nX:2\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\n"
       "S120b2 T12 4/4: clef0 N0/32[" + kReference2 + "] N1/32"},
  });
}

TEST(Tune, UnitLengthWhenNothingSetsIt) {
  // Taken from the meter in force when the tune starts; a tune's own M line
  // and any L line still decide.
  expect_cases({
      {"X:1\nab\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      {"M:2/4\nX:1\nab\n", "S120b2 T12 2/4: clef0 N5/16[" + kReference1 + "] N6/16"},
      {"M:3/4\nX:1\nab\n", "S120b2 T12 3/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      {"M:none\nX:1\nab\n", "S120b2 T12 0/0: clef0 N5/32[" + kReference1 + "] N6/32"},
      {"X:1\nM:2/4\nab\n", "S120b2 T12 2/4: clef0 M2/4 N5/16[" + kReference1 + "] N6/16"},
      {"M:2/4\nX:1\nM:3/4\nab\n", "S120b2 T12 3/4: clef0 M3/4 N5/32[" + kReference1 + "] N6/32"},
      {"X:1\nM:3\nab\n", "S120b2 T12 3/0: clef0 M3/0 N5/32[" + kReference1 + "] N6/32"},
      {"X:1\nL:1/4\nM:2/4\nab\n", "S120b2 T12 2/4: clef0 M2/4 N5/64[" + kReference1 + "] N6/64"},
      {"X:1\nM:2/4\nL:1/4\nab\n", "S120b2 T12 2/4: clef0 M2/4 N5/64[" + kReference1 + "] N6/64"},
      {"X:1\nM:3/4\nab\nM:2/4\nab\n",
       "S120b2 T12 3/4: clef0 M3/4 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 2/4: clef0 M2/4 N5/16 N6/16"},
      // An L line that gives 0 is a length set by the file: it stays 0.
      {"L:1/300\nX:1\nab\n", "S120b2 T12 4/4: clef0 N5/0[" + kReference1 + "] N6/0"},
  });
}

TEST(Tune, ResetsAtEveryTune) {
  // Accidentals and the bar length start again; the key carries over.
  expect_cases({
      {"X:1\nK:G\n^cabcdef\n\nX:2\nc|\n",
       "S120b2 T12 4/4: clef0 key8 N-4@24/32[" + kReference1 + "] N1/32 N2/32 N-4@24/32 N-3/32 N-2/32 N-1/32\n"
       "S120b2 T12 4/4: clef0 key8 N-4/32[" + kReference2 + "] |"},
  });
}

TEST(Tune, TwoTunesWithoutABlankLine) {
  // The second X line is a field of the first tune: nothing is reset.
  Tunes t("X:1\nK:C\n^f\nX:2\nT:Two\nf\n");
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef0 N3@24/32[" + kReference1 + "]\nS120b2 T0 4/4: clef0 N3@24/32[" + kReference2 + " " +
                           title_text("Two") + "]");
  EXPECT_EQ(t.console(), "\nX:1\n\nX:2\nTitle: Two\n");
  EXPECT_EQ(score("X:1\nX:2\nab\n"), "S120b2 T12 4/4: clef0 N5/32[" + reference_text("X:1\r\nX:2") + "] N6/32");
}

TEST(Tune, BlankLinesEndATune) {
  const std::string one = "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32";
  expect_cases({
      {"X:1\nab\n\nc\n", one},
      {"X:1\nab\n \t \nc\n", one},
      {"X:1\nab\n\x01\x1f\nc\n", one},
      {"X:1\nab\r\n\r\nc\n", one},
      {"X:1\nab", one},
  });
}

TEST(Tune, TuneStartOnTheLastLineIsNotRead) {
  Tunes t("X:1\nab\n\nX:2\n");
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32");
  EXPECT_EQ(t.console(), "\nX:1\n");
  EXPECT_EQ(score("X:1"), "");
  EXPECT_EQ(score("T:Alone\n"), "");
  EXPECT_EQ(score("L:1/8\nX:1\n"), "");
}

TEST(Tune, LineClasses) {
  expect_cases({
      // comment lines, ignored fields
      {"X:1\n% note\n/ note\nP:A\nV:1\nab % tail\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      // music lines may begin with a blank, "[" or a small letter
      {"X:1\n ab\n[CE]\nc\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 4/4: clef0 N-7,-5/32\nS120b2 T0 4/4: clef0 N0/32"},
      // lower-case fields h: to y: and +: are no music (the lyrics were the
      // notes e, a and b, the symbols f and p); a: to g: and z: are
      {"X:1\nab\nw:la-bel\ns:!f! * !p!\nm:~n2=(3o/n/m/\n+:more\nh:x\ny:y\ng:|\nz:|\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 4/4: clef0 N4/32 :|\nS120b2 T0 4/4: clef0 z32 :|"},
  });
}

TEST(Tune, TextBlocksAreNoMusic) {
  expect_cases({
      // the block's lines were notes; a blank line in it does not end the tune
      {"X:1\nab\n%%begintext\nfade away\n\nX:2\n%%endtext\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 4/4: clef0 N0/32 N1/32"},
      // nor does a line beginning X: in it start one, between tunes or in the file header
      {"%%begintext\nX:1\nL:1/4\n%%endtext\nX:2\nab\n\n%%begintext\nX:3\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference2 + "] N6/32"},
      // without its end the block runs to the end of the input
      {"X:1\nab\n%%begintext\ncd\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      // among a field's continuation lines its lines are still continuation
      {"X:1\nN:n\n%%begintext\nef\n%%endtext\nK:C\nab\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + " " + comment_text("N:n\r\n%%begintext\r\nef\r\n%%endtext") + "] N6/32"},
  });
}

TEST(Tune, FieldContinuationLines) {
  expect_cases({
      // skipped with the field, up to a line with ":" in its second column
      {"X:1\nH:history\nmore\nlines\nK:G\nab\n", "S120b2 T12 4/4: clef0 key8 N1/32[" + kReference1 + "] N2/32"},
      // a comment field takes its continuation lines; a repeat sign ends them
      {"X:1\nC:Someone\nand friends\n|:ab:|\n",
       "S120b2 T12 4/4: clef0 |: N5/32[" + kReference1 + " " + comment_text("C:Someone\r\nand friends") + "] N6/32 :|"},
      // a blank line ends the field and so the tune, as an empty one does
      // (it was taken as the field's continuation, and the next tune ran on
      // in this one); the next tune is a tune of its own
      {"X:1\nZ:x\n \nX:2\nK:C\nab\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference2 + "] N6/32"},
      {"X:1\nH:x\n\t\x10\nX:2\nK:C\nab\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference2 + "] N6/32"},
      {"X:1\nB:b\nO:o\nR:r\nN:n\nab\n", ""},  // the music line became a continuation
      {"X:1\nB:b\nO:o\nK:C\nab\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + " " + comment_text("B:b\r\nO:o") + "] N6/32"},
  });
}

TEST(Tune, TempoOfTheSystems) {
  expect_cases({
      // the tune header's Q does not survive the first music line
      {"X:1\nQ:1/4=80\nab\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 4/4: clef0 N0/32 N1/32"},
      // between music lines it takes effect from the next line on
      {"X:1\nab\nQ:1/4=80\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS80b2 T0 4/4: clef0 N0/32 N1/32"},
      // the tempo in force at the end of the line
      {"X:1\nab[Q:1/8=200]\n", "S100b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      // each line takes the tempo in force, whatever the unit length (a bare
      // number counts quarters)
      {"X:1\nab\nQ:80\ncd\nL:1/16\nef\nQ:1/8=80\nga\nQ:3/8=80\nbc\nQ:1/4=80\nde\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS80b2 T0 4/4: clef0 N0/32 N1/32\n"
       "S80b2 T0 4/4: clef0 N2/16 N3/16\nS40b2 T0 4/4: clef0 N4/16 N5/16\nS120b2 T0 4/4: clef0 N6/16 N0/16\n"
       "S80b2 T0 4/4: clef0 N1/16 N2/16"},
      // a continued system keeps its last line's value
      {"X:1\nab\\\nQ:1/4=80\ncd\n", "S80b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32"},
  });
}

TEST(Tune, NewSystemsCarryClefKeyAndChangedMeter) {
  expect_cases({
      {"X:1\nK:D\nM:6/8\nab\ncd\n",
       "S120b3 T12 6/8: clef0 key9 M6/8 N4/32[" + kReference1 + "] N5/32\nS120b3 T0 6/8: clef0 key9 N-1/32 N0/32"},
      {"X:1\nK:G\nab\n\nX:2\nab\n",
       "S120b2 T12 4/4: clef0 key8 N1/32[" + kReference1 + "] N2/32\nS120b2 T12 4/4: clef0 key8 N1/32[" + kReference2 + "] N2/32"},
      {"X:1\nK:Am\nab\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32"},
      // an inline meter: beam mode at once, its sign where it stands (it came
      // only at the next system), none for it on the next
      {"X:1\nab[M:6/8]\ncd\n",
       "S120b3 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 M6/8\nS120b3 T0 6/8: clef0 N0/32 N1/32"},
      // an inline key: its sign where it stands (it came only at the next
      // system, after the notes it already governed), and the next system's
      // own sign as always; none on a continued line
      {"X:1\nab[K:D]\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 key9\nS120b2 T0 4/4: clef0 key9 N-1/32 N0/32"},
      {"X:1\nab[K:D]fg\\\ncd\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 key9 N2/32 N3/32 N-1/32 N0/32"},
      {"X:1\n[K:D]ab\n", "S120b2 T12 4/4: clef0 key9 N4/32[" + kReference1 + "] N5/32"},
      // a field of a clef alone still asks for a key object, of the key as it was
      {"X:1\nK:D\nab[K:bass]c\n", "S120b2 T12 4/4: clef0 key9 N4/32[" + kReference1 + "] N5/32 key9 N-1/32"},
  });
}

// A reader carries the key of the last key object on: a system without a
// signature after one with a signature gets the key object 7 (C major after
// D major was read in D major).
TEST(Tune, NoSignatureAfterASignatureIsWritten) {
  expect_cases({
      {"X:1\nK:D\nab\n\nX:2\nK:C\nab\ncd\n",
       "S120b2 T12 4/4: clef0 key9 N4/32[" + kReference1 + "] N5/32\nS120b2 T12 4/4: clef0 key7 N5/32[" + kReference2 +
           "] N6/32\nS120b2 T0 4/4: clef0 N0/32 N1/32"},
      {"X:1\nab[K:G]\n[K:C]cd\nef\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 key8\nS120b2 T0 4/4: clef0 key8 key7 N0/32 N1/32\n"
       "S120b2 T0 4/4: clef0 N2/32 N3/32"},
      {"X:1\nK:Am\nab\ncd\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32\nS120b2 T0 4/4: clef0 N0/32 N1/32"},
  });
}

TEST(Tune, BarLengthCarriesOverLineEnds) {
  EXPECT_EQ(score("X:1\nabcdef\nab|\n"),
            "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32 N2/32 N3/32\nS120b2 T0 4/4: clef0 N5/32 N6/32");
}

TEST(Tune, PlainBarLinesBetweenNotes) {
  // A plain bar line stands only after an incomplete bar, ends it and the
  // accidentals written in it; the others stand always.
  expect_cases({
      {"X:1\nM:2/4\nL:1/8\nab cd|ef g|a2 \"D\" |b2| \"G\"c^c|c\n",
       "S120b2 T12 2/4: clef0 M2/4 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32 N2/32 N3/32 N4/32 | N5/64 | "
       "N6/64[\"D\"/2,1,20,-100] | N0/32[\"G\"/2,1,20,-100] N0@24/32 | N0/32"},
      {"X:1\nM:2/4\nL:1/8\nab|c||d|:e|]f:|g\n",
       "S120b2 T12 2/4: clef0 M2/4 N5/32[" + kReference1 + "] N6/32 | N0/32 || N1/32 |: N2/32 |] N3/32 :| N4/32"},
  });
  // A bar longer than a score file's bar holds fails at the bar line.
  Reader r("X:1\nM:200/1\nab|c\n");
  const std::optional<ConversionError> e = failure_of(r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->line(), 3);
  EXPECT_EQ(e->column(), 4);
}

TEST(Tune, ContinuedSystems) {
  expect_cases({
      {"X:1\nab\\\ncd\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32"},
      {"X:1\nab\\\nK:D\ncd\n", "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 || key9 N-1/32 N0/32"},
      {"X:1\nab\\\nM:6/8\ncd\n", "S120b3 T12 6/8: clef0 N5/32[" + kReference1 + "] N6/32 || M6/8 N0/32 N1/32"},
      {"X:1\nab\\\nK:D\nM:3/4\ncd\n", "S120b2 T12 3/4: clef0 N5/32[" + kReference1 + "] N6/32 || key9 M3/4 N-1/32 N0/32"},
      // the beam mode of an earlier line stands
      {"X:1\nM:6/8\nab\\\nM:3/4\ncd\n",
       "S120b3 T12 3/4: clef0 M6/8 N5/32[" + kReference1 + "] N6/32 || M3/4 N0/32 N1/32"},
      // the mark anywhere in the line; a line after the continued one starts anew
      {"X:1\na\\b\ncd\nef\n",
       "S120b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 N0/32 N1/32\nS120b2 T0 4/4: clef0 N2/32 N3/32"},
  });
}

TEST(Tune, BackslashOnATunesLastLine) {
  // The next tune's first music line continues the system; that tune's first
  // new system then gets the staff with the top distance, and only then is
  // the tempo set back.
  expect_cases({
      {"X:1\nab\\\n\nX:2\nQ:1/4=80\nK:C\ncd\nef\n",
       "S80b2 T12 4/4: clef0 N5/32[" + kReference1 + "] N6/32 || key7 N0/32[" + kReference2 + "] N1/32\n"
       "S120b2 T12 4/4: clef0 N2/32 N3/32"},
  });
}

TEST(Tune, TextsStayPendingAcrossTunes) {
  expect_cases({
      {"X:1\nT:A\n|\n\nX:2\nab\n",
       "S120b2 T12 4/4: clef0\nS120b2 T12 4/4: clef0 N5/32[" + kReference1 + " " + title_text("A") + " " + kReference2 + "] N6/32"},
      // a failed element hands them to the clef
      {"X:1\nx\n", "S120b2 T12 4/4: clef0[" + kReference1 + "]"},
  });
}

// In debug mode the echo shows each line as far as the reader took it: a
// line that fails up to the digit too many, the last line of the input that
// is not read (a tune start) by its first character.  The sink is read as
// the reader left it.
TEST(Tune, DebugEchoEndsWhereTheReadingEnds) {
  Reader failing("X:1\nab\nabc d400000 e\n", true);
  EXPECT_THROW(testutil::parse(failing), ConversionError);
  EXPECT_EQ(std::string(failing.console.bytes()), "\nX:1\nab\nabc d40000");

  Reader unread("X:1\nab\n\nX:2", true);
  unread.reader.read_all();
  unread.reader.close();
  EXPECT_EQ(std::string(unread.console.bytes()), "\nX:1\nab\n\nX");
}

TEST(Tune, FailuresCarryTheReadersPosition) {
  Reader r("X:1\nT:A\nab\nabc d70000\n");
  const std::optional<ConversionError> e = failure_of(r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->line(), 4);
  EXPECT_EQ(e->column(), 6);  // where the number begins
  EXPECT_EQ(r.echo(), "\nX:1\nTitle: A\n");  // printed before the failure

  Reader z("X:1\nab\nQ:1/=120\ncd\n");
  const std::optional<ConversionError> f = failure_of(z);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->has_position());
  EXPECT_EQ(f->line(), 4);  // the tempo is computed at the end of the music line
}

}  // namespace
}  // namespace brevane
