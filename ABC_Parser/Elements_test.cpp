#include <gtest/gtest.h>

#include "ABC_Parser/ABC_Parser.h"
#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"

namespace brevane {
namespace {

using testutil::voice_text;

// Reads every line of `text` element by element, as the music lines of a tune
// in C major and 4/4 whose unit note length is `len` (an eighth by default).
// The voice starts with a clef, as every system does.
struct Body {
  Reader r;
  explicit Body(std::string text, int16_t len = 32) : r(std::move(text)) {
    ReaderTestAccess& p = r.p;
    p.fields().unit_length.length = len;
    p.fields().meter.reset();
    p.carried().accidentals.reset();
    r.score.add_clef(Clef::Treble);
    p.cursor().next_line();
    for (;;) {
      while (p.cursor().rest_length() > 0) p.read_element();
      if (p.cursor().at_end()) break;
      p.cursor().next_line();
    }
  }
  // The voice after its clef (the clef shows only when something was attached to it).
  std::string notes() const {
    std::string t = voice_text(*r.score.current_voice());
    if (t == "clef0") return "";
    if (t.rfind("clef0 ", 0) == 0) return t.substr(6);
    return t;
  }
  int16_t bar() const { return r.p.carried().bar.filled; }
};

std::string body(std::string text, int16_t len = 32) { return Body(std::move(text), len).notes(); }

struct Case {
  const char* in;
  const char* out;
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(body(c.in), c.out) << "input: " << c.in;
}

// With L:1/8 in C major, pitch numbers run c 0 .. b 6 and C -7 .. B -1.

TEST(NoteElement, BrokenRhythmTable) {
  expect_cases({
      {"a>b", "N5/48 N6/16"},
      {"a>>b", "N5/56 N6/8"},
      {"a>>>b", "N5/60 N6/4"},
      {"a<b", "N5/16 N6/48"},
      {"a<<b", "N5/8 N6/56"},
      {"a<<<b", "N5/4 N6/60"},
      {"a>>>>b", "N5/32 N6/32"},  // no row for 4: both keep their length
      {"a><b", "N5/32 N6/32"},    // the marks cancel
      {"a2>b", "N5/96 N6/16"},
      // every division truncates, the terms are added in order
      {"a/3>b", "N5/15 N6/16"},
      {"a/3>>b", "N5/17 N6/8"},
      {"a/3>>>b", "N5/18 N6/4"},
      {"a/3<<<b", "N5/1 N6/60"},
      {"[CEG]>A", "N-7,-5,-3/48 N-2/16"},
      {"z>a", "z48 N5/16"},
  });
}

// Common notes one after another are read as a run; whatever a note needs
// beyond a letter, octave marks and length marks hands it, and the rest of
// the run, back to the one-note reading.
TEST(NoteElement, RunsOfCommonNotes) {
  expect_cases({
      {"AB c  d", "N-2/32 N-1/32 N0/32 N1/32"},
      {"A,B'c''d/2e3/4", "N-9/32 N6/32 N14/32 N1/16 N2/24"},
      {"AB-cd", "N-2/32 N-1/32[slur1] N0/32 N1/32"},
      {"AB>cd", "N-2/32 N-1/48 N0/16 N1/32"},
      {"AB<-cd", "N-2/32 N-1/16[slur1] N0/48 N1/32"},
      {"AB32c", "N-2/32 N-1/256~2 N-1/256~3 N-1/256~3 N-1/256~1 N0/32"},
      {"A\"x\"Bc", "N-2/32 N-1/32[\"x\"/2,1,20,-100] N0/32"},
      {"\"G\"A \"D\" \"7\"B \"x", "N-2/32[\"G\"/2,1,20,-100] N-1/32[\"D\"/2,1,20,-100 \"7\"/2,1,20,-100]"},
      {"^FA F|F", "N-4@24/32 N-2/32 N-4@24/32 | N-4/32"},
      {"{AB}c", "g-2/32 g-1/32b2 N0/32"},
      {"(3ABcd", "N-2/32t3[br3] N-1/32t3 N0/32t3 N1/32"},
      {".ABc", "N-2/32.1 N-1/32 N0/32"},
  });
  Body b("AB{c}d2 e");
  EXPECT_EQ(b.bar(), 32 + 32 + 64 + 32);  // grace notes do not count
  // The count stops at 32767, in a run as anywhere.
  std::string long_run;
  for (int i = 0; i < 70; ++i) long_run += "a2";
  EXPECT_EQ(Body(long_run, 256).bar(), 32767);
  EXPECT_EQ(Body(long_run + "|b", 256).bar(), 256);
}

TEST(NoteElement, BrokenRhythmChainsAndCarries) {
  // The middle element meets its own mark first and takes only that.
  EXPECT_EQ(body("a>b>c"), "N5/48 N6/48 N0/16");
  EXPECT_EQ(body("a>b<c"), "N5/48 N6/16 N0/48");
  // A mark at the end of a line carries to the first element of the next one.
  EXPECT_EQ(body("a>\nb"), "N5/48 N6/16");
  // "<" then ">": the ">" starts the next element, which fails and still
  // completes the pair (48 counted), so b keeps its own length.
  Body b("a<>b");
  EXPECT_EQ(b.notes(), "N5/16 N6/32");
  EXPECT_EQ(b.bar(), 16 + 48 + 32);
}

TEST(NoteElement, BrokenRhythmOverflowAborts) {
  // 32640 units, 127 and a half whole notes: tied whole notes and the rest.
  std::string tied = "N5/256~2";
  for (int i = 0; i < 125; ++i) tied += " N5/256~3";
  EXPECT_EQ(body("a85>b", 256), tied + " N5/384~1 N6/128");
  EXPECT_THROW(body("a99>b", 256), ConversionError);
}

TEST(NoteElement, TiesBeforeAndAfterBrokenRhythm) {
  expect_cases({
      {"A-B", "N-2/32[slur1] N-1/32"},
      {"A>-B", "N-2/48[slur1] N-1/16"},
      {"A->B", "N-2/48[slur1] N-1/16"},
      {"A->-B", "N-2/48[slur1 slur1] N-1/16"},
      {"A-", "N-2/32[slur1]"},
      {"z-a", "z32[slur1] N5/32"},
  });
}

TEST(NoteElement, Decorations) {
  expect_cases({
      {".A", "N-2/32.1"},
      {"uA", "N-2/32[\"Z\"/8,1,20,-150]"},
      {"vA", "N-2/32[\"Y\"/8,1,20,-150]"},
      {"~A", "N-2/32[\"w\"/8,1,20,-150]"},
      {"u.~A", "N-2/32.1[\"Z\"/8,1,20,-150 \"w\"/8,1,20,-150]"},
      {"u A", "N-2/32[\"Z\"/8,1,20,-150]"},  // the space ends the run, the note still follows
      {".z", "z32"},                          // a rest does not store the articulation
      {"uz", "z32[\"Z\"/8,1,20,-150]"},
      {".A B", "N-2/32.1 N-1/32"},  // reset for every element
  });
}

TEST(NoteElement, DecorationAfterSpaceFails) {
  // ". uA": the "u" is taken as the note and fails; A is the next element.
  Body b(". uA");
  EXPECT_EQ(b.notes(), "N-2/32");
  EXPECT_EQ(b.bar(), 64);
}

TEST(NoteElement, Chords) {
  expect_cases({
      {"[CEG]", "N-7,-5,-3/32"},
      {"[C2E2G2]", "N-7,-5,-3/64"},
      {"[C2EG4]", "N-7,-5,-3/128"},  // the length of the last head
      {"[C E]", "N-7,0,-5/32"},      // the space is a head of letter value 0
      {"[]", ""},  // no head: a failed element
      {"[C", "N-7/32"},  // the line ends the chord
      {"[^F=F_B]", "N-4@24,-4,-1@8/32"},
      {"[C\"Am\"E]", "N-7,-5/32[\"Am\"/2,1,20,-100]"},
      // "[" with a quote right after it is an ending labelled with the text
      {"[\"Am\"CE]", "N-7/32[\"Am\"/2,1,20,-100] N-5/32"},
      {"[C\"x\"E]", "N-7,-5/32[\"x\"/2,1,20,-100]"},
      {"[CDEFGABc]", "N-7,-6,-5,-4,-3,-2,-1,0/32"},
  });
}

// Length marks after the bracket scale the chord's length (the "2" of
// [CEG]2 was a failed element, the chord an eighth).
TEST(NoteElement, ChordLengthAfterTheBracket) {
  Body b("[CEG]2");
  EXPECT_EQ(b.notes(), "N-7,-5,-3/64");
  EXPECT_EQ(b.bar(), 64);
  expect_cases({
      {"[CE]/", "N-7,-5/16"},
      {"[C2E2]3/2", "N-7,-5/96"},
      {"[CE]//", "N-7,-5/8"},
      {"[CE]2>c", "N-7,-5/96 N0/16"},
      {"[]2", ""},
      {"[CE]2-c", "N-7,-5/64[slur1] N0/32"},
  });
}

TEST(NoteElement, ChordWhoseLastHeadFailsAppendsNothing) {
  Body b("a[CE ]");
  EXPECT_EQ(b.notes(), "N5/32");
  EXPECT_EQ(b.bar(), 64);
  // The empty chord keeps the outcome of the element before it.
  EXPECT_EQ(body("x[]"), "");
  EXPECT_EQ(body("x z []"), "z32");
}

// A ninth or later head takes the place of the lowest one held, unless it is
// lower still; the chord keeps its eight highest, which is told once.
TEST(NoteElement, NinthHeadKeepsTheEightHighest) {
  EXPECT_EQ(body("[CDEFGABcd]"), "N1,-6,-5,-4,-3,-2,-1,0/32");
  // Eleven heads, the blanks among them (failed heads of pitch 0); the last, g, is a note.
  EXPECT_EQ(body("[C E G c e g]"), "N2,0,0,0,4,0,0,0/32");
  Reader r("X:1\nK:C\n[CDEFGABcd] [CDEFGABcd]\n");
  testutil::parse(r);
  ASSERT_EQ(r.warnings.all().size(), 1u);
  EXPECT_EQ(r.warnings.all()[0].reason, "chord of more than 8 notes; its 8 highest are kept");
  EXPECT_EQ(r.warnings.all()[0].line, 3);
  EXPECT_EQ(r.warnings.all()[0].column, 10);  // at the ninth head
}

TEST(NoteElement, Rests) {
  expect_cases({
      {"z", "z32"},
      {"z2", "z64"},
      {"z/", "z16"},
      {" z3/2", "z48"},
  });
}

TEST(NoteElement, FailedElementHandsPendingObjectsToThePreviousObject) {
  // The failed element's own decoration and tie, and an annotation before it,
  // go to a.
  EXPECT_EQ(body("a ux-"), "N5/32[\"Z\"/8,1,20,-150 slur1]");
  EXPECT_EQ(body("a\"Am\"x b"), "N5/32[\"Am\"/2,1,20,-100] N6/32");
  // The list is replaced, not joined.
  EXPECT_EQ(body("\"X\"a\"Y\"x b"), "N5/32[\"Y\"/2,1,20,-100] N6/32");
  // Before any note the clef receives them.
  EXPECT_EQ(body("\"Am\"x"), "clef0[\"Am\"/2,1,20,-100]");
}

TEST(NoteElement, FailedElementCountsItsLength) {
  Body b("ax3");
  EXPECT_EQ(b.notes(), "N5/32");
  EXPECT_EQ(b.bar(), 32 + 96);
  Body c("ax>b");  // the failed element takes part in the broken rhythm
  EXPECT_EQ(c.notes(), "N5/32 N6/16");
  EXPECT_EQ(c.bar(), 32 + 48 + 16);
}

TEST(NoteElement, AccidentalBeforeAFailedHeadStillApplies) {
  // "^x" fails, but the sharp lands on the degree of letter value 0.
  EXPECT_EQ(body("^x c C"), "N0@24/32 N-7@24/32");
}

TEST(NoteElement, GraceNotes) {
  Body b("c{g}A");
  EXPECT_EQ(b.notes(), "N0/32b2 g4/32b2 N-2/32");
  EXPECT_EQ(b.bar(), 64);  // the grace note does not count
  EXPECT_EQ(body("z{g}"), "z32 g4/32b2");
  // A rest inside braces is a plain rest, not counted either.
  Body r("{z}");
  EXPECT_EQ(r.notes(), "z32");
  EXPECT_EQ(r.bar(), 0);
  // Grace mode crosses the line end.
  EXPECT_EQ(body("{g\na}b"), "g4/32 g5/32b2 N6/32");
}

TEST(Element, Tuplets) {
  expect_cases({
      {"(3abc", "N5/32t3[br3] N6/32t3 N0/32t3"},
      {"(3:2:3abc", "N5/32t3[br3] N6/32t3 N0/32t3"},
      {"(3:2abc", "N5/32t3[br3] N6/32t3 N0/32t3"},
      {"(3 abc", "N5/32t3[br3] N6/32t3 N0/32t3"},
      {"(2ab", "N5/32t18[br2] N6/32t18"},
      {"(4a", "N5/32t20[br4]"},
      {"(5a", "N5/32t21[br5]"},
      {"(6a", "N5/32t6[br6]"},
      {"(9a", "N5/32t25[br9]"},
      {"(23a", "N5/32t23[br23]"},  // 23 mod 16 = 7, plus 16
      {"(3azb", "N5/32t3[br3] z32t3 N6/32t3"},
      {"(3a(2bc d", "N5/32t3[br3] N6/32t18[br2] N0/32t18 N1/32"},  // cut short
      {"(3a{b}c", "N5/32b2t3[br3] g6/32b2t3 N0/32t3"},
  });
}

TEST(Element, FailedElementInsideATuplet) {
  // x takes one of the three marks; c comes after the tuplet.
  EXPECT_EQ(body("(3a x bc"), "N5/32t3[br3] N6/32t3 N0/32");
  // After the tuplet, a failed element clears the mark of the last note.
  EXPECT_EQ(body("(3abc x"), "N5/32t3[br3] N6/32t3 N0/32");
}

TEST(Element, SlurLookAhead) {
  expect_cases({
      {"(abc)", "N5/32[slur2] N6/32 N0/32"},
      {"(a\"Am\"b)", "N5/32[slur1] N6/32[\"Am\"/2,1,20,-100]"},
      {"([CE][DF])", "N-7,-5/32[slur3] N-6,-4/32"},
      {"(ab", "N5/32[slur0] N6/32"},    // the last character is never counted
      {"(a", "N5/32[slur-1]"},
      {"(ab)cd", "N5/32[slur1] N6/32 N0/32 N1/32"},
      {"(a)bc d", "N5/32[slur2] N6/32 N0/32 N1/32"},  // ")" counts only after two letters
      {"(az b)", "N5/32[slur1] z32 N6/32"},          // rests do not count
      {"(a[K:D]b)", "N5/32[slur2] key9 N5/32"},            // letters of inline fields count
      {"(a(bc))", "N5/32[slur2] N6/32[slur1] N0/32"},
      // an open quote runs to the last character, which is then looked at
      {"(a\"xb1", "N5/32[slur0]"},
      {"(a\"bc", "N5/32[slur1]"},
  });
}

TEST(Element, ParenthesisBeforeDigitOneIsASlur) {
  // "(12": a slur, then "12" fails (length 2), handing the slur to c.
  Body b("c(12");
  EXPECT_EQ(b.notes(), "N0/32[slur-1]");
  EXPECT_EQ(b.bar(), 32 + 64);
  EXPECT_EQ(b.r.p.carried().tuplet_notes_left, 0);
}

TEST(Element, BarLineSpellings) {
  expect_cases({
      {"||", "||"},
      {"[|", "||"},
      {"|]", "|]"},
      {"|:", "|:"},
      {":|", ":|"},
      {"::", "::"},
      {"|", ""},  // an empty bar
      {"abc|", "N5/32 N6/32 N0/32 |"},
      {"abcdefga|", "N5/32 N6/32 N0/32 N1/32 N2/32 N3/32 N4/32 N5/32"},  // a full bar
      {"abcdefgab|", "N5/32 N6/32 N0/32 N1/32 N2/32 N3/32 N4/32 N5/32 N6/32"},
      {"abc| |", "N5/32 N6/32 N0/32 |"},
      {"abc||", "N5/32 N6/32 N0/32 ||"},
      {"a|]|", "N5/32 |]"},
      {"a::b", "N5/32 :: N6/32"},
  });
}

TEST(Element, RepeatEndThenColonIsAFailedElement) {
  Body b("ab:|:c");
  EXPECT_EQ(b.notes(), "N5/32 N6/32 :| N0/32");
  EXPECT_EQ(b.bar(), 64);  // the ":" counted the default length
}

TEST(Element, Endings) {
  EXPECT_EQ(body("|1 abc :|2 def ||"),
            "N5/32[volta1] N6/32 N0/32 :| N1/32[volta2] N2/32 N3/32 ||");
  EXPECT_EQ(body("[1 ab"), "N5/32[volta1] N6/32");
  EXPECT_EQ(body("[2 a"), "N5/32[volta2]");
  EXPECT_EQ(body("|12a"), "N5/32[volta12]");
  // "|2" is a bar line too: a bar object for an incomplete bar, the bar and
  // its accidentals reset (the F was still sharp in the ending).
  Body b("^fa|2f");
  EXPECT_EQ(b.notes(), "N3@24/32 N5/32 | N3/32[volta2]");
  EXPECT_EQ(b.bar(), 32);
  EXPECT_EQ(body("abcdefgab|2c"), "N5/32 N6/32 N0/32 N1/32 N2/32 N3/32 N4/32 N5/32 N6/32 N0/32[volta2]");
  // ":|2" resets the bar.
  EXPECT_EQ(body("^f:|2f"), "N3@24/32 :| N3/32[volta2]");
}

TEST(Element, BarLinesForgetAccidentals) {
  EXPECT_EQ(body("^F | F"), "N-4@24/32 | N-4/32");
  EXPECT_EQ(body("^F F"), "N-4@24/32 N-4@24/32");
  EXPECT_EQ(body("^Ff"), "N-4@24/32 N3@24/32");
  // Even a plain bar line that gives no bar object ends the bar.
  EXPECT_EQ(body("^Fabcdefg|F"), "N-4@24/32 N5/32 N6/32 N0/32 N1/32 N2/32 N3@24/32 N4/32 N-4/32");
  expect_cases({
      {"^F||F", "N-4@24/32 || N-4/32"},
      {"^F[|F", "N-4@24/32 || N-4/32"},
      {"^F|]F", "N-4@24/32 |] N-4/32"},
      {"^F|:F", "N-4@24/32 |: N-4/32"},
      {"^F:|F", "N-4@24/32 :| N-4/32"},
      {"^F::F", "N-4@24/32 :: N-4/32"},
  });
}

TEST(Element, BarReset) {
  Body b("abc|ab");
  EXPECT_EQ(b.bar(), 64);
  Body c("abc::ab");
  EXPECT_EQ(c.bar(), 64);
}

TEST(Element, InlineFields) {
  // The key is in force at once, and its key object stands where it is.
  Body k("c[K:D]cd");
  EXPECT_EQ(k.notes(), "N0/32 key9 N-1/32 N0/32");
  EXPECT_FALSE(k.r.p.carried().key_changed);  // nothing left for the next line
  EXPECT_EQ(k.r.p.fields().key.signature, 9);

  EXPECT_EQ(body("c[L:1/16]cd"), "N0/32 N0/16 N1/16");
  EXPECT_EQ(body("[V:1]c"), "N0/32");
  EXPECT_EQ(body("[V:1 name=\"x\"]c"), "N0/32");
  EXPECT_EQ(body("[K:D c\nc"), "key9 N-1/32");  // without "]" the field runs to the line end

  // The meter too, its meter object where it stands.
  Body m("[M:6/8]abc|");
  EXPECT_EQ(m.notes(), "M6/8 N5/32 N6/32 N0/32 |");
  EXPECT_EQ(m.r.p.fields().meter.numerator, 6);
  EXPECT_EQ(m.r.p.fields().meter.denominator, 8);
  EXPECT_FALSE(m.r.p.fields().meter.changed);  // nothing left for the next line
  EXPECT_EQ(m.r.p.fields().unit_length.length, 32);  // the meter does not decide the length here

  Body q("[Q:1/8=200]a");
  EXPECT_EQ(q.r.p.fields().tempo.beats_per_minute, 200);
  EXPECT_EQ(q.r.p.fields().tempo.beat_denominator, 8);

  // "[" with another letter is a chord.
  EXPECT_EQ(body("[Ac]"), "N-2,0/32");
}

TEST(Element, SkippedCharacters) {
  Body b("cHIJKLMNOPQRSTUVWXYZ!+) c");
  EXPECT_EQ(b.notes(), "N0/32 N0/32");
  EXPECT_EQ(b.bar(), 64);
  // "!trill!" is passed over whole (its letters t, r, i, l, l were failed
  // elements).
  Body t("c!trill!");
  EXPECT_EQ(t.notes(), "N0/32");
  EXPECT_EQ(t.bar(), 32);
  // A tab is no blank: a failed element.
  Body tab("c\tc");
  EXPECT_EQ(tab.bar(), 96);
}

// Decorations are no notes: "!fermata!d2" gave the notes f, e, a, a and d,
// "+accent+" a, c, c and e.
TEST(Element, DecorationsArePassedOverWhole) {
  expect_cases({
      {"!fermata!d2", "N1/64"},
      {"+accent+a", "N5/32"},
      {"!p!!f!a !>!b", "N5/32 N6/32"},
      {".!accent!A", "N-2/32.1"},                       // among a note's own decorations
      {"u!trill!A", "N-2/32[\"Z\"/8,1,20,-150]"},
      {"[!marcato!C+accent+E]", "N-7,-5/32"},           // before a head inside a chord
      {"[C\"x\"!f!E]", "N-7,-5/32[\"x\"/2,1,20,-100]"},
      {"(!fermata!ab)", "N5/32[slur1] N6/32"},          // the slur counts a and b only
      {"(a+fermata+b)", "N5/32[slur1] N6/32"},
      {"+++a", "N5/32"},                                 // the decoration "+"
      {"+CEG+", "N-7/32 N-5/32 N-3/32"},                 // an old-style chord stays notes
      {"+abc+d", "N5/32 N6/32 N0/32 N1/32"},             // "abc" is no decoration name
  });
  // A "!" without a closing one on the line, before a space, "|" or tab, is
  // passed alone, as every "+" that starts no decoration.
  Body b("!x y!a");
  EXPECT_EQ(b.notes(), "N5/32");
  EXPECT_EQ(b.bar(), 96);  // x and y are failed elements
  EXPECT_EQ(body("c!|!c"), "N0/32 | N0/32");  // the bar line is one
  EXPECT_EQ(body("c!!c"), "N0/32 N0/32");
}

TEST(Element, CommentEndsTheLine) {
  Body b("abc % d e f\ng");
  EXPECT_EQ(b.notes(), "N5/32 N6/32 N0/32 N4/32");
  EXPECT_EQ(body("a%b"), "N5/32");
}

TEST(Element, ContinuationMark) {
  Body b("ab\\c");
  EXPECT_EQ(b.notes(), "N5/32 N6/32 N0/32");  // the rest of the line is still read
  EXPECT_TRUE(b.r.p.carried().continues_system);
  EXPECT_FALSE(Body("abc").r.p.carried().continues_system);
}

TEST(Element, Annotations) {
  EXPECT_EQ(body("\"C\"\"7\"c"), "N0/32[\"C\"/2,1,20,-100 \"7\"/2,1,20,-100]");
  EXPECT_EQ(body("\"Am\" | c"), "N0/32[\"Am\"/2,1,20,-100]");
}

// Nothing invented: what is no note makes none.  Every inline field is a
// field (the others passed over whole, however long); an ending keeps its
// first number, the list after it belongs to it; "[" before a quote is an
// ending labelled with the annotation after it; brackets that hold no head
// are a failed element; a decoration before the closing bracket ends the
// chord there.
TEST(Element, NothingInvented) {
  expect_cases({
      {"a[P:A]b", "N5/32 N6/32"},
      {"a[I:MIDI program 40]b", "N5/32 N6/32"},
      {"a[r:a remark [with brackets]b", "N5/32 N6/32"},  // up to the first "]"
      {"a[w:no end", "N5/32"},
      {"[1,3 a|[1-3,5 b|", "N5/32[volta1] | N6/32[volta1] |"},
      {"a:|2,4 b", "N5/32 :| N6/32[volta2]"},
      {"a|1-2 b", "N5/32 | N6/32[volta1]"},
      // a comma without a digit after it is no list but a failed element, which
      // hands the ending to the object before it (here the clef)
      {"[1, b", "clef0[volta1] N6/32"},
      {"a[\"2nd time\"b", "N5/32 N6/32[\"2nd time\"/2,1,20,-100]"},
      {"a [] b", "N5/32 N6/32"},
      {"a [!trill!] b", "N5/32 N6/32"},
      {"[A!trill!]B", "N-2/32 N-1/32"},
      {"[A\"Am\"]B", "N-2/32[\"Am\"/2,1,20,-100] N-1/32"},
  });
  // The failed element still counts its length, and hands on what waits.
  Body b("a \"x\"[] b");
  EXPECT_EQ(b.notes(), "N5/32[\"x\"/2,1,20,-100] N6/32");
  EXPECT_EQ(b.bar(), 96);
  Body chord("[A!trill!");  // at the line's end too
  EXPECT_EQ(chord.notes(), "N-2/32");
}

// Marks before an annotation, a slur or a grace group: the annotation is
// read among them and the marks go on to the note; a slur or a grace group
// ends the element, and its marks, the staccato dot too, wait for the next
// note.
TEST(Element, MarksBeforeAnAnnotationASlurOrAGraceGroup) {
  expect_cases({
      {"u\"4\"e2 f", "N2/64[\"Z\"/8,1,20,-150 \"4\"/2,1,20,-100] N3/32"},
      {"v(DD)", "N-6/32[\"Y\"/8,1,20,-150 slur1] N-6/32"},
      {".(DD)", "N-6/32.1[slur1] N-6/32"},
      {"~{g}A", "g4/32b2[\"w\"/8,1,20,-150] N-2/32"},
      {".{g}A", "g4/32.1b2 N-2/32"},
      {".(z D)", "z32[slur0] N-6/32"},  // a rest takes no staccato, nor the note after it
  });
  // Nothing counted, no tuplet mark taken, for the element that ends before its note.
  Body t("(3u(abc) d");
  EXPECT_EQ(t.notes(), "N5/32t3[br3 \"Z\"/8,1,20,-150 slur2] N6/32t3 N0/32t3 N1/32");
  EXPECT_EQ(t.bar(), 128);
}

}  // namespace
}  // namespace brevane
