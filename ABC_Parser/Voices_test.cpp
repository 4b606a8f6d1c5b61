#include <gtest/gtest.h>

#include "ABC_Parser/ABC_Parser.h"
#include "ABC_Parser/Voices.h"
#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"

namespace brevane {
namespace {

// The whole input read with the extended reading (or without it).
struct Read {
  Reader r;
  explicit Read(std::string text, bool extended = true) : r(std::move(text), false, extended) { testutil::parse(r); }
  std::string score() const { return testutil::score_text(r.score); }
  const Score& parts() const { return r.score.tree(); }
  std::vector<std::string> layouts() const {
    std::vector<std::string> out;
    for (const StaffLayout& l : parts().staff_layouts) out.push_back(l.name + "|" + l.abbreviation);
    return out;
  }
};

const std::string kX1 = "\"X:1\"/2,0,-300,-150";

// Each voice on a staff of its own, in the order of its first appearance;
// its name and short name name the staff position, its clef keeps the
// notes' sound (C3 under the bass clef is 0, as c is under the treble).
TEST(Voices, EachVoiceOnItsStaff) {
  Read t("X:1\nM:2/4\nL:1/8\nV:1 name=\"Flute\" snm=\"Fl.\"\nV:2 nm=Bass clef=bass\nK:D\n"
         "V:1\nfg ab|\nV:2\nD,E, F,G,|\nV:1\na4|]\nV:2\nD,4|]\n");
  EXPECT_EQ(t.score(),
            "S120b2 T12 2/4: clef0 key9 M2/4 N2/32[" + kX1 + "] N3/32 N4/32 N5/32 T0 2/4@1: clef#74 key9 M2/4 N0/32 "
            "N1/32 N2/32 N3/32\nS120b2 T0 2/4: clef0 key9 N4/128 |] T0 2/4@1: clef#74 key9 N0/128 |]");
  EXPECT_EQ(t.layouts(), (std::vector<std::string>{"Flute|Fl.", "Bass|"}));
}

// %%score: voices in parentheses share a staff (only the first carries the
// signs), braces join staves into one part; a voice that stops early holds
// bar rests to the end of the first voice's bars.
TEST(Voices, ScoreLineGroupsVoicesOnStaves) {
  Read t("X:1\nM:2/4\nL:1/8\n%%score {(S A) | B} T\nV:S name=\"Soprano\"\nV:A name=\"Alto\"\nV:B clef=bass\n"
         "V:T clef=treble-8 name=Tenor\nK:C\n"
         "[V:S] cd ef | [V:A] AB cd | [V:B] C,D, E,F, | [V:T] cd ef |\n"
         "[V:S] g4 |] [V:B] G,4 |] [V:T] g4 |]\n");
  EXPECT_EQ(t.score(),
            "S120b2 T12 2/4: clef0 M2/4 N0/32[" + kX1 + "] N1/32 N2/32 N3/32 / N-2/32 N-1/32 N0/32 N1/32 "
            "T0 2/4@1: clef#74 M2/4 N0/32 N1/32 N2/32 N3/32 T0 2/4@2: clef#152 M2/4 N0/32 N1/32 N2/32 N3/32\n"
            "S120b2 T0 2/4: clef0 N4/128 |] / z128 T0 2/4@1: clef#74 N4/128 |] T0 2/4@2: clef#152 N4/128 |]");
  // the staves of the brace take the name of its first (readers name the
  // part they make of them after its last)
  EXPECT_EQ(t.layouts(), (std::vector<std::string>{"Soprano|", "Soprano|", "Tenor|"}));
  ASSERT_EQ(t.parts().brackets.size(), 1u);
  EXPECT_EQ(t.parts().brackets[0].from, 0);
  EXPECT_EQ(t.parts().brackets[0].to, 1);
  EXPECT_TRUE(t.parts().brackets[0].brace);

  Read early("X:1\nL:1/4\nK:C\nV:1\ncdef|\nV:2\nCDEF|\nV:1\ng4|]\n");
  EXPECT_EQ(early.score(), "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] N1/64 N2/64 N3/64 T0 4/4@1: clef0 N-7/64 N-6/64 "
                           "N-5/64 N-4/64\nS120b2 T0 4/4: clef0 N4/256 |] T0 4/4@1: clef0 z256");
}

// Systems by bar: the first voice's line ends break the systems, and every
// other voice is poured into them bar by bar, whatever its own line breaks
// (here two bars a line against the first voice's four); its signs start
// every system, and a key change stays at its bar.
TEST(Voices, OtherVoicesArePouredIntoTheFirstVoicesSystems) {
  Read t("X:1\nL:1/4\nK:C\nV:1\ncd|ef|gf|ed|\nc4|]\nV:2\nC2|D2|\nE2|[K:G]F2|\nG4|]\n");
  EXPECT_EQ(t.score(),
            "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] N1/64 | N2/64 N3/64 | N4/64 N3/64 | N2/64 N1/64 | "
            "T0 4/4@1: clef0 N-7/128 | N-6/128 | N-5/128 | key8 N-8/128 |\n"
            "S120b2 T0 4/4: clef0 N0/256 |] T0 4/4@1: clef0 key8 N-7/256 |]");
  // The first voice's line that ends inside a bar cuts the other voices'
  // bar at the same length.
  Read inside("X:1\nL:1/4\nK:C\nV:1\ncd|e\nf|\nV:2\nC2|D2|\n");
  EXPECT_EQ(inside.score(),
            "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] N1/64 | N2/64 T0 4/4@1: clef0 N-7/128 | N-6/128\n"
            "S120b2 T0 4/4: clef0 N3/64 | T0 4/4@1: clef0 |");
}

// A voice with fewer bars than the first fills the rest with bar rests
// (the first voice's bar lengths), and the reading says so once, with the
// voice and the line of its last bar.
TEST(Voices, AVoiceWithFewerBarsIsTold) {
  Read t("X:1\nL:1/4\nM:3/4\nK:C\nV:1\ncde|fga|\nV:2\nCDE|\n");
  EXPECT_EQ(t.score(), "S120b2 T12 3/4: clef0 M3/4 N0/64[" + kX1 + "] N1/64 N2/64 N3/64 N4/64 N5/64 "
                       "T0 3/4@1: clef0 M3/4 N-7/64 N-6/64 N-5/64 z192");
  ASSERT_EQ(t.r.warnings.all().size(), 1u);
  EXPECT_EQ(t.r.warnings.all()[0].reason, "voice 2 holds 1 bars, voice 1 2; its bars follow the first voice's systems");
  EXPECT_EQ(t.r.warnings.all()[0].line, 8);
  EXPECT_TRUE(Read("X:1\nL:1/4\nK:C\nV:1\ncd|\nV:2\nCD|\n").r.warnings.all().empty());
}

// octave=N on V: and K: moves the letters N octaves (here the bass voice
// written an octave high), where an octave clef moves none.
TEST(Voices, OctaveMovesTheLetters) {
  EXPECT_EQ(Read("X:1\nL:1/4\nV:1 clef=bass octave=-1\nK:C\nV:1\nc|\n").score(),
            "S120b2 T12 4/4: clef#74 N7/64[" + kX1 + "] |");
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C octave=1\nc|\n").score(), "S120b2 T12 4/4: clef0 N7/64[" + kX1 + "] |");
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C\nc|[K:octave=-2]c|\n").score(),
            "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] | key7 N-14/64 |");
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C clef=treble-8\nc|\n").score(), "S120b2 T12 4/4: clef#152 N0/64[" + kX1 + "] |");
}

// The music of the body before its first V: field belongs to the first
// voice: the one defined first, or the one the first V: field names.
TEST(Voices, MusicBeforeTheFirstVoiceFieldIsTheFirstVoices) {
  const std::string expected = "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] N1/64 | T0 4/4@1: clef0 N-7/64 |\n"
                               "S120b2 T0 4/4: clef0 N2/64 | T0 4/4@1: clef0 z64";
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C\ncd|\nV:1\ne|\nV:2\nC|\n").score(), expected);
  EXPECT_EQ(Read("X:1\nL:1/4\nV:1\nV:2\nK:C\ncd|\nV:1\ne|\nV:2\nC|\n").score(), expected);
}

// I:linebreak $ (or %%linebreak $, in the tune or the file's header) makes
// "$" the only system break: line ends go on in the system; <EOL> and
// <none> let them stand, and without it "$" breaks nothing.
TEST(Voices, LineBreaksAtDollar) {
  const std::string two = "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] | N1/64 |\nS120b2 T0 4/4: clef0 N2/64 |";
  EXPECT_EQ(Read("X:1\nI:linebreak $\nL:1/4\nK:C\nc|\nd|$\ne|\n").score(), two);
  EXPECT_EQ(Read("X:1\nL:1/4\n%%linebreak $\nK:C\nc|\nd|$e|\n").score(), two);
  EXPECT_EQ(Read("%%linebreak $\n\nX:1\nL:1/4\nK:C\nc|\nd|$e|\n").score(), two);
  const std::string three = "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] |\nS120b2 T0 4/4: clef0 N1/64 |\n"
                            "S120b2 T0 4/4: clef0 N2/64 |";
  EXPECT_EQ(Read("X:1\nI:linebreak <EOL>\nL:1/4\nK:C\nc|\nd|$\ne|\n").score(), three);
  EXPECT_EQ(Read("X:1\nI:linebreak <none>\nL:1/4\nK:C\nc|\nd|\ne|\n").score(), three);
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C\nc|\nd|$\ne|\n").score(), three);
  // A "$" inside the line starts the next system there; the w: line after
  // it goes on over both.
  EXPECT_EQ(Read("X:1\nI:linebreak $\nL:1/4\nK:C\ncd$ef|\nw: a b c d\n").score(),
            "S120b2 T12 4/4: clef0 N0/64'a[" + kX1 + "] N1/64'b\nS120b2 T0 4/4: clef0 N2/64'c N3/64'd");
  // I:linebreak ! makes a "!" a break.
  EXPECT_EQ(Read("X:1\nI:linebreak !\nL:1/4\nK:C\nc|\nd|!e|\n").score(), two);
}

// An overlay: the music after "&" up to the bar line is the staff's next
// voice for that bar, after rests for the bars of its system before it, and
// filled with rests to its bar's length; the bar line stays the voice's.
TEST(Voices, OverlaysAreTheStaffsNextVoices) {
  EXPECT_EQ(Read("X:1\nL:1/4\nM:2/4\nK:C\ncd|ef&AB|g2|]\n").score(),
            "S120b2 T12 2/4: clef0 M2/4 N0/64[" + kX1 + "] N1/64 N2/64 N3/64 N4/128 |] / z128 N-2/64 N-1/64");
  EXPECT_EQ(Read("X:1\nL:1/4\nM:2/4\nK:C\ncd&A&F|e2|]\n").score(),
            "S120b2 T12 2/4: clef0 M2/4 N0/64[" + kX1 + "] N1/64 N2/128 |] / N-2/64 z64 / N-4/64 z64");
  // An incomplete bar's bar line, read with the notes around it, stays the
  // voice's too; the notes after it are the voice's again.
  EXPECT_EQ(Read("X:1\nL:1/4\nM:3/4\nK:C\ncd|e&A|fg|]\n").score(),
            "S120b2 T12 3/4: clef0 M3/4 N0/64[" + kX1 + "] N1/64 | N2/64 | N3/64 N4/64 |] / z128 N-2/64");
}

// Each staff layout takes the sound of the first voice on its staff: the
// MIDI program of %%MIDI program or I:MIDI program (of the voice, else of
// the tune), the transposition of transpose= or %%MIDI transpose; and a
// percussion clef, the lines of stafflines=.
TEST(Voices, StaffLayoutsTakeTheVoicesSound) {
  Read t("X:1\nL:1/4\n%%MIDI program 20\nV:1 clef=perc stafflines=1\n%%MIDI program 2 73\nV:2 transpose=-2\n"
         "V:3\nK:C\nV:1\nc|\nV:2\nc|\nV:3\nI:MIDI program 40\n%%MIDI transpose 12\nc|\n");
  const auto& l = t.parts().staff_layouts;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].program, 73);
  EXPECT_TRUE(l[0].percussion);
  EXPECT_EQ(l[0].staff_lines, 1);
  EXPECT_EQ(l[0].transposition, 0);
  EXPECT_EQ(l[1].program, 20);
  EXPECT_EQ(l[1].transposition, -2);
  EXPECT_FALSE(l[1].percussion);
  EXPECT_EQ(l[2].program, 40);
  EXPECT_EQ(l[2].transposition, 12);
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef#83 N0/64[" + kX1 + "] | T0 4/4@1: clef0 N0/64 | T0 4/4@2: clef0 N0/64 |");
  // The tune's transposition from its K: line, and a program from the
  // file's header.
  Read k("%%MIDI program 71\n\nX:1\nL:1/4\nK:C transpose=-3\nc|\n");
  ASSERT_EQ(k.parts().staff_layouts.size(), 1u);
  EXPECT_EQ(k.parts().staff_layouts[0].transposition, -3);
  EXPECT_EQ(k.parts().staff_layouts[0].program, 71);
}

// %%score [1 2 3] and %%staves [1 2] draw a square bracket over those
// staves, braces stay braces; nested, each is its own.
TEST(Voices, SquareBracketsOverStaves) {
  Read t("X:1\nL:1/4\n%%score [1 {2 3}] 4\nK:C\nV:1\nc|\nV:2\nc|\nV:3\nc|\nV:4\nc|\n");
  const auto& b = t.parts().brackets;
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].from, 0);
  EXPECT_EQ(b[0].to, 2);
  EXPECT_FALSE(b[0].brace);
  EXPECT_EQ(b[1].from, 1);
  EXPECT_EQ(b[1].to, 2);
  EXPECT_TRUE(b[1].brace);
}

// The k-th line of every voice is in system k, whether a voice's lines come
// one after another or inline fields change the voice within a line; a line
// that opens with [V:...] gives the voice before it no line.
TEST(Voices, LinesOfEachVoiceMakeTheSystems) {
  const std::string one_after_another = "X:1\nL:1/4\nK:C\nV:1\nc|\nd|\nV:2\nC|\nD|\n";
  const std::string inline_fields = "X:1\nL:1/4\nK:C\n[V:1]c|[V:2]C|\n[V:1]d|[V:2]D|\n";
  const std::string expected = "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] | T0 4/4@1: clef0 N-7/64 |\n"
                               "S120b2 T0 4/4: clef0 N1/64 | T0 4/4@1: clef0 N-6/64 |";
  EXPECT_EQ(Read(one_after_another).score(), expected);
  EXPECT_EQ(Read(inline_fields).score(), expected);
  // A voice back in the same line goes on with its piece of it (the other
  // voice's bar is filled with a rest to the first voice's length).
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C\n[V:1]c [V:2]C [V:1]d\n").score(),
            "S120b2 T12 4/4: clef0 N0/64[" + kX1 + "] N1/64 T0 4/4@1: clef0 N-7/64 z64");
}

// A clef inside a voice's line stands where it is written, and the notes
// after it are numbered for it; a K: line of a clef alone keeps the key and
// shows the clef at the next line, or where a continued line goes on.
TEST(Voices, ClefChanges) {
  EXPECT_EQ(Read("X:1\nL:1/4\nK:G\nG [K:bass] G,|\nG,\\\nK:treble\nG|\n").score(),
            "S120b2 T12 4/4: clef0 key8 N-7/64[" + kX1 + "] clef#74 key8 N0/64 |\n"
            "S120b2 T0 4/4: clef#74 key8 N0/64 || clef0 key8 N-7/64 |");
  EXPECT_EQ(Read("X:1\nL:1/4\nK:C clef=alto\nV:1\nc C|\n[V:1 clef=bass]C [V:1 clef=treble]C\n").score(),
            "S120b2 T12 4/4: clef#81 N7/64[" + kX1 + "] N0/64 |\nS120b2 T0 4/4: clef#74 N7/64 clef0 N-7/64");
}

// Several tunes keep one score: a tune with fewer voices takes the first
// positions, whose names come from the first voice that took them; the key
// rule holds for every position.
TEST(Voices, TunesShareTheStaffPositions) {
  Read t("X:1\nK:D\nV:1 name=One\nab\nV:2 name=Two\ncd\n\nX:2\nK:C\nV:A name=Other\nef\n");
  EXPECT_EQ(t.score(), "S120b2 T12 4/4: clef0 key9 N4/32[" + kX1 + "] N5/32 T0 4/4@1: clef0 key9 N-1/32 N0/32\n"
                       "S120b2r0 T12 4/4: clef0 key7 N2/32[\"X:2\"/2,0,-300,-150] N3/32");
  EXPECT_EQ(t.layouts(), (std::vector<std::string>{"One|", "Two|"}));
}

// A field in the body of a tune (after its K: field) takes no continuation
// lines: the music after it was taken as more of its text.
TEST(Voices, FieldsInTheBodyTakeNoContinuationLines) {
  // (after K: a field is one of the body, a text of the next note)
  EXPECT_EQ(Read("X:1\nK:C\nN:a note\nc d\n").score(),
            "S120b2 T12 4/4: clef0 N0/32[\"X:1\"/2,0,-300,-225 \"Notes: a note\"/5,0,0,-150] N1/32");
  const std::string x1_above = "\"X:1\"/2,0,-300,-325";
  EXPECT_EQ(Read("X:1\nK:C\nN:a note\nc d\n", false).score(), "");
  EXPECT_EQ(Read("X:1\nN:a note\nmore of it\nK:C\nc\n").score(),
            "S120b2 T12 4/4: clef0 N0/32[" + x1_above + " \"Notes: a note more of it\"/5,0,-300,-250]");
}

// The score text without the drawing objects of its notes and the restart
// of a tune's bar count.
std::string without_drawings(std::string s) {
  for (size_t open; (open = s.find('[')) != std::string::npos;) s.erase(open, s.find(']', open) - open + 1);
  for (size_t at; (at = s.find("r0 T")) != std::string::npos;) s.erase(at, 2);
  return s;
}

// A tune without voices reads as it does without the extended reading (but
// for its ties, marks, lyrics, texts and endings).
TEST(Voices, ATuneWithoutVoicesReadsAsThePlainReading) {
  for (const char* in : {"X:1\nT:A\nM:6/8\nK:D\nab[K:G]c|\\\nM:3/4\nde\n\nX:2\nK:C\nab\nL:1/16\ncd\n",
                         "X:1\nK:Bb\n(3abc {g}A2>B B|1 c:|2 d|]\n\"Am\"z z\n"}) {
    EXPECT_EQ(without_drawings(Read(in).score()), without_drawings(Read(in, false).score())) << in;
  }
}

// Without the extended reading the voices' lines follow each other as one
// melody, which the program says once.
TEST(Voices, ThePlainReadingSaysThatVoicesAreReadAsOne) {
  Read plain("X:1\nK:C\nV:1\nab\nV:2\ncd\n[V:3]ef\n\nX:2\nV:1\nab\n", false);
  ASSERT_EQ(plain.r.warnings.all().size(), 1u);
  EXPECT_EQ(plain.r.warnings.all()[0].reason, "3 voices are read as one; /X keeps them apart");
  EXPECT_EQ(plain.r.warnings.all()[0].line, 0);
  EXPECT_TRUE(Read("X:1\nK:C\nV:1\nab\nV:1\ncd\n", false).r.warnings.all().empty());
  // The ids are counted within a bound: a tune can hold no more than 255.
  std::string many = "X:1\nK:C\n";
  for (int i = 0; i < 5000; ++i) many += "V:" + std::to_string(i) + "\nc\n";
  Read lots(many, false);
  ASSERT_EQ(lots.r.warnings.all().size(), 1u);
  EXPECT_EQ(lots.r.warnings.all()[0].reason, "more than 255 voices are read as one");
  EXPECT_TRUE(Read("X:1\nK:C\nV:1\nab\nV:2\ncd\n").r.warnings.all().empty());
}

// Each voice takes a staff, and a system holds at most 255.
TEST(Voices, MoreThan255VoicesFail) {
  std::string in = "X:1\nK:C\n";
  for (int i = 1; i <= 256; ++i) in += "V:" + std::to_string(i) + "\nc\n";
  const std::optional<ConversionError> e = testutil::extended_reading_failure(in);
  ASSERT_TRUE(e) << "no failure";
  EXPECT_EQ(e->reason(), "more than 255 voices in one tune");
  EXPECT_EQ(e->line(), 2 + 2 * 255 + 1);
}

// The score holds at most 32767 systems: the line that would make one more
// fails at once, with its place, though the tune's systems are made at its
// end.
TEST(Voices, TheSystemBeyondTheScoresLimitFailsAtItsLine) {
  std::string in = "X:1\nK:C\n";
  for (int i = 0; i < 32800; ++i) in += "ab\n";
  const std::optional<ConversionError> e = testutil::extended_reading_failure(in);
  ASSERT_TRUE(e) << "no failure";
  EXPECT_EQ(e->reason(), "more than 32767 systems in the score");
  EXPECT_EQ(e->line(), 2 + 32768);
}

// A multi-measure rest stands for its bars: a voice of Z4 and one bar
// holds as many as one of five bars (and nothing is said of uneven voices).
TEST(Voices, AMultiMeasureRestCountsItsBars) {
  Read t("X:1\nL:1/4\nM:4/4\nK:C\nV:1\nZ4|c4|]\nV:2\nc4|d4|e4|f4|g4|]\n");
  EXPECT_TRUE(t.r.warnings.all().empty());
  Read uneven("X:1\nL:1/4\nM:4/4\nK:C\nV:1\nZ3|c4|]\nV:2\nc4|d4|e4|f4|g4|]\n");
  ASSERT_EQ(uneven.r.warnings.all().size(), 1u);
  EXPECT_EQ(uneven.r.warnings.all()[0].reason,
            "voice 2 holds 5 bars, voice 1 4; its bars follow the first voice's systems");
}

// A voice of the tune before is made new for the next tune: every field as
// a new voice has it, its lists empty but keeping their room.
TEST(Voices, AVoiceOfTheTuneBeforeIsMadeNew) {
  TuneVoiceList voices;
  TuneVoice& v = voices.add();
  v.id = "S";
  v.name = "Soprano";
  v.short_name = "S.";
  v.has_clef = true;
  v.own_clef.code = kPercussionClef;
  v.started = true;
  v.state.octave = 2;
  v.piece_of_line = 3;
  v.has_verses = true;
  v.last_line = 9;
  v.has_octave = true;
  v.own_octave = 1;
  v.sound.program = 40;
  v.percussion = true;
  v.staff_lines = 1;
  v.dollar_break = true;
  v.key_before = 9;
  v.piece_line = 2;
  v.bar_count = 4;
  for (int i = 0; i < 5; ++i) v.lines.emplace_back();
  v.lyrics.emplace_back();
  v.note_parts.insert(nullptr);
  v.bar_ends.push_back(nullptr);
  v.overlays.emplace_back();
  v.overlay_lines.emplace_back();
  v.bar_system.push_back(1);
  voices.clear();
  EXPECT_TRUE(voices.empty());
  TuneVoice& again = voices.add();
  ASSERT_EQ(&again, &v);
  const TuneVoice fresh;
  EXPECT_EQ(again.id, fresh.id);
  EXPECT_EQ(again.name, fresh.name);
  EXPECT_EQ(again.short_name, fresh.short_name);
  EXPECT_EQ(again.has_clef, fresh.has_clef);
  EXPECT_EQ(again.own_clef, fresh.own_clef);
  EXPECT_EQ(again.started, fresh.started);
  EXPECT_EQ(again.state.octave, fresh.state.octave);
  EXPECT_EQ(again.piece_of_line, fresh.piece_of_line);
  EXPECT_EQ(again.has_verses, fresh.has_verses);
  EXPECT_EQ(again.last_line, fresh.last_line);
  EXPECT_EQ(again.has_octave, fresh.has_octave);
  EXPECT_EQ(again.own_octave, fresh.own_octave);
  EXPECT_EQ(again.sound.program, fresh.sound.program);
  EXPECT_EQ(again.percussion, fresh.percussion);
  EXPECT_EQ(again.staff_lines, fresh.staff_lines);
  EXPECT_EQ(again.dollar_break, fresh.dollar_break);
  EXPECT_EQ(again.key_before, fresh.key_before);
  EXPECT_EQ(again.piece_line, fresh.piece_line);
  EXPECT_EQ(again.bar_count, fresh.bar_count);
  EXPECT_TRUE(again.lines.empty() && again.lyrics.empty() && again.note_parts.empty() &&
              again.bar_ends.empty() && again.overlays.empty() && again.overlay_lines.empty() &&
              again.bar_system.empty());
  EXPECT_GE(again.lines.capacity(), 5u);
  EXPECT_EQ(voices.size(), 1u);
  EXPECT_NE(&voices.add(), &again);  // one more than the tune before had: a voice of its own
}

// Nothing of a tune's voices, overlays and words carries over into the
// next tune: it reads as it reads after a tune of one plain voice.
TEST(Voices, TheNextTuneReadsAsAfterAPlainTune) {
  const std::string next = "X:2\nM:3/4\nL:1/8\nK:C\nc2 d2 e2|f6|]\n";
  const Read after_voices("X:1\nM:2/4\nL:1/8\nV:1 name=\"Flute\" clef=bass octave=1\nV:2\nK:C\nV:1\nab cd & ef ga|\n"
                          "w: la la la la\nV:2\nC2 D2|]\n\n" + next);
  const Read after_plain("X:1\nM:2/4\nL:1/8\nK:C\nab cd|]\n\n" + next);
  auto last_system = [](const std::string& score) { return score.substr(score.rfind('\n') + 1); };
  EXPECT_EQ(last_system(after_voices.score()), last_system(after_plain.score()));
  EXPECT_NE(last_system(after_plain.score()).find("3/4"), std::string::npos);
}

TEST(Voices, DefinitionAndScoreLineParts) {
  const VoiceDefinition d =
      read_voice_definition(" T name=\"Tenor I\" snm=T1 clef=treble-8 stem=up octave=-1 transpose=-2 stafflines=1");
  EXPECT_EQ(d.id, "T");
  EXPECT_EQ(d.name, "Tenor I");
  EXPECT_EQ(d.short_name, "T1");
  EXPECT_TRUE(d.has_octave);
  EXPECT_EQ(d.octave, -1);
  EXPECT_TRUE(d.has_transposition);
  EXPECT_EQ(d.transposition, -2);
  EXPECT_EQ(d.staff_lines, 1);
  const VoiceDefinition k = read_key_parameters("G clef=bass octave=+2 t=3]");
  EXPECT_EQ(k.octave, 2);
  EXPECT_EQ(k.transposition, 3);
  EXPECT_FALSE(read_voice_definition("1").has_octave);
  std::vector<std::vector<std::string>> groups;
  std::vector<std::pair<int, int>> braces, brackets;
  read_score_groups(" [(S A) | {T (B1 B2)}] * X % the rest", groups, braces, brackets);
  EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"S", "A"}, {"T"}, {"B1", "B2"}, {"X"}}));
  EXPECT_EQ(braces, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(brackets, (std::vector<std::pair<int, int>>{{0, 2}}));
  // Brackets nest, and one over a single staff is none.
  read_score_groups("[1 [2 3] {4 5}] [6]", groups, braces, brackets);
  EXPECT_EQ(brackets, (std::vector<std::pair<int, int>>{{1, 2}, {0, 4}}));
  EXPECT_EQ(braces, (std::vector<std::pair<int, int>>{{3, 4}}));
}

// The MIDI lines a staff takes its sound from.
TEST(Voices, MidiLines) {
  struct Case {
    const char* value;
    bool program, transpose;
    int16_t number;
  } const cases[] = {
      {" program 40", true, false, 40},      {" program 2 73", true, false, 73}, {"=program 1", true, false, 1},
      {" transpose -12", false, true, -12},  {" program 200", false, false, 200}, {" channel 10", false, false, 0},
      {" program", false, false, 0},
  };
  for (const Case& c : cases) {
    const MidiLine m = read_midi_line(c.value);
    EXPECT_EQ(m.program, c.program) << c.value;
    EXPECT_EQ(m.transpose, c.transpose) << c.value;
    if (c.program || c.transpose) {
      EXPECT_EQ(m.value, c.number) << c.value;
    }
  }
}

}  // namespace
}  // namespace brevane
