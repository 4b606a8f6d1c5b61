#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

TEST(Notes, PitchNumbers) {
  struct {
    const char* note;
    int dur;
    int pitch;
    bool error;
    char after;
  } cases[] = {{"c", 0, 0, false, '\n'},    {"C", 0, -7, false, '\n'}, {"c'", 0, 7, false, '\n'},
               {"C,", 0, -14, false, '\n'}, {"c',", 0, 0, false, '\n'}, {"b''", 0, 20, false, '\n'},
               {"a", 0, 5, false, '\n'},    {"B", 0, -1, false, '\n'}, {"G", 0, -3, false, '\n'},
               {"g", 4, 0, false, '\n'},    {"c", 4, -4, false, '\n'}, {"c2", 0, 0, false, '2'},
               {"x'", 0, 7, true, '\n'},    {" c", 0, 0, true, 'c'},   {"H", 3, -3, true, '\n'}};
  for (const auto& c : cases) {
    auto r = Reader::at(c.note);
    r->p.ACTDUR = static_cast<int16_t>(c.dur);
    EXPECT_EQ(r->p.READNOTE(), c.pitch) << c.note;
    EXPECT_EQ(r->p.ACTNOTEERROR, c.error) << c.note;
    EXPECT_EQ(r->p.ACTCHAR, c.after) << c.note;
  }
}

// Reads a run of notes of one bar ("^F F f") and gives the alteration value of each.
std::vector<int> alterations(const std::string& notes, int key) {
  auto r = Reader::at(notes);
  r->p.ACTKEY = static_cast<int16_t>(key);
  r->p.ACTACCIDENTAL.INIT();
  std::vector<int> out;
  while (r->p.ACTCHAR != '\n') {
    if (r->p.ACTCHAR == ' ') {
      r->p.NEXTCHAR();
      continue;
    }
    if (r->p.ACTCHAR == '|') {
      r->p.ACTACCIDENTAL.INIT();
      r->p.NEXTCHAR();
      continue;
    }
    r->p.ACTACCIDENTAL.READ(r->p);
    out.push_back(r->p.ACTACCIDENTAL.EVAL(r->p.READNOTE(), r->p.ACTKEY));
  }
  return out;
}

TEST(Notes, AccidentalsWithinABar) {
  struct {
    const char* notes;
    int key;
    std::vector<int> values;
  } cases[] = {
      {"^c _c ^^c __c =c c", 7, {24, 8, 32, 0, 16, 16}},
      {"^^^c c", 7, {16, 16}},    // three sharps are no accidental
      {"^=c", 7, {16}},           // a natural after anything
      {"=^c", 7, {16}},
      {"_=_c", 7, {16}},          // 15 is still a natural
      {"^F F f", 7, {24, 24, 24}},  // the degree in every octave
      {"^F | F", 7, {24, 16}},
      {"=F =C", 8, {8, 8}},       // sharp key: a natural on an unaltered degree flattens
      {"^F =F", 8, {24, 16}},
      {"=B", 6, {24}},            // flat key: it sharpens
      {"=F F", 7, {16, 16}},
      {"=F F", 8, {8, 8}},        // the value that the natural set holds on
      {"C,, _c'", 7, {16, 8}},    // negative pitch numbers share the degree
      {"^x c", 7, {24, 24}},      // a failed note still takes the accidental of its degree
  };
  for (const auto& c : cases) EXPECT_EQ(alterations(c.notes, c.key), c.values) << c.notes << " in key " << c.key;
}

TEST(Notes, LengthMarks) {
  struct {
    const char* marks;
    int len;
    char after;
  } cases[] = {{"", 32, '\n'},  {"2", 64, '\n'},   {"3/2", 48, '\n'}, {"/", 16, '\n'},   {"/2", 16, '\n'},
               {"/4", 8, '\n'}, {"/3", 10, '\n'},  {"12", 384, '\n'}, {"//", 16, '/'},   {"0", 32, '0'},
               {"/0", 16, '0'}, {"3/", 48, '\n'},  {"10/3", 106, '\n'}, {" 2", 32, ' '}, {"1023", 32736, '\n'}};
  for (const auto& c : cases) {
    auto r = Reader::at(std::string(c.marks));
    r->p.ACTNOTELENGTH.LEN = 32;
    EXPECT_EQ(r->p.READNOTEDURATION(), c.len) << c.marks;
    EXPECT_EQ(r->p.ACTCHAR, c.after) << c.marks;
  }
  auto r = Reader::at("512");
  r->p.ACTNOTELENGTH.LEN = 64;
  EXPECT_THROW(r->p.READNOTEDURATION(), ConversionError);
}

// The pending texts after reading annotations from the start of `line`.
std::vector<std::string> annotations(const std::string& line, char* after) {
  auto r = Reader::at(line);
  r->p.READGUITARCHORD();
  std::vector<std::string> out;
  for (PDRAWOBJECT d = r->score.QTEMPDRAWOBJECTS.HEAD; d != nullptr; d = d->NEXT) {
    EXPECT_EQ(d->TYP, T_SIMPLETEXTOBJ);
    EXPECT_EQ(d->STFONTINDEX, TIMES_10);
    EXPECT_EQ(d->STALIGN, 1);
    EXPECT_EQ(d->STDX, 20);
    EXPECT_EQ(d->STDY, -100);
    out.push_back(d->STSTRING);
  }
  *after = r->p.ACTCHAR;
  return out;
}

TEST(Notes, Annotations) {
  struct {
    const char* line;
    std::vector<std::string> texts;
    char after;
  } cases[] = {
      {"\"Am\"c", {"Am"}, 'c'},
      {"\"\"c", {""}, 'c'},
      {"\"G\"\"D7\" c", {"G", "D7"}, ' '},
      {"\"open to the end", {"open to the end"}, '\n'},
      {"\"", {""}, '\n'},
      {"\"a|b\"|", {"a|b"}, '|'},
      {"c\"x\"", {}, 'c'},
  };
  for (const auto& c : cases) {
    char after = 0;
    EXPECT_EQ(annotations(c.line, &after), c.texts) << c.line;
    EXPECT_EQ(after, c.after) << c.line;
  }
}

}  // namespace
}  // namespace brevane

namespace brevane {
namespace {

// READHEAD reads a head as the accidental reader, READNOTE and EVAL do one
// after the other: the same entry, flags, bar memory, cursor and echo.
TEST(Notes, ReadHeadIsTheStepwiseReaders) {
  const char* heads[] = {"c",   "C,,",  "^f'",   "__B,2", "=e",  "^^^c", "=^g",  "_=_a", "x'",  "H",
                         "^",   "^^",   "c''''", "b,',",  "z",   "",     "^ c",  "E/2",  "G|",  "\x01" "c",
                         "_e'", "^=C,", "a-",    "B>",    "[c]", "'c",   "=,",   "f'x"};
  for (const char* h : heads) {
    for (int dur : {0, 4, -3}) {
      for (int key : {7, 9, 4}) {
        for (bool debug : {false, true}) {
          Reader a("x\n" + std::string(h) + "\n", debug);
          Reader b("x\n" + std::string(h) + "\n", debug);
          for (Reader* r : {&a, &b}) {
            r->p.SKIPLINE();
            r->p.SKIPLINE();
            r->p.ACTDUR = static_cast<int16_t>(dur);
            r->p.ACTKEY = static_cast<int16_t>(key);
            r->p.ACTACCIDENTAL.INIT();
            r->p.ACTACCIDENTAL.ACC[3] = 8;  // an F flattened earlier in the bar
          }
          a.p.READHEAD(2);
          b.p.ACTACCIDENTAL.READ(b.p);
          const int16_t pitch = b.p.READNOTE();
          const int acc = b.p.ACTACCIDENTAL.EVAL(pitch, b.p.ACTKEY);
          const std::string what = std::string("\"") + h + "\" dur " + std::to_string(dur) + " key " + std::to_string(key);
          EXPECT_EQ(a.p.ACTNOTEARRAY.NOTE[2], static_cast<uint8_t>(pitch & 0xFF)) << what;
          EXPECT_EQ(a.p.ACTNOTEARRAY.ACC[2], acc) << what;
          EXPECT_EQ(a.p.ACTNOTEERROR, b.p.ACTNOTEERROR) << what;
          for (int d = 0; d < 7; ++d) EXPECT_EQ(a.p.ACTACCIDENTAL.ACC[d], b.p.ACTACCIDENTAL.ACC[d]) << what;
          EXPECT_EQ(a.p.ACTACCIDENTAL.NEWACC, b.p.ACTACCIDENTAL.NEWACC) << what;
          EXPECT_EQ(a.p.ACTCHAR, b.p.ACTCHAR) << what;
          EXPECT_EQ(a.p.column_number(), b.p.column_number()) << what;
          EXPECT_EQ(a.echo(), b.echo()) << what;
        }
      }
    }
  }
}

// The degree of every pitch number, small or large, for EVAL.
TEST(Notes, EvalFindsTheDegreeOfEveryPitch) {
  TACCIDENTAL acc;
  for (int pitch = INT16_MIN; pitch <= INT16_MAX; ++pitch) {
    acc.INIT();
    const int d = ((pitch % 7) + 7) % 7;
    acc.ACC[d] = 24;
    ASSERT_EQ(acc.EVAL(static_cast<int16_t>(pitch), 7), 24) << pitch;
  }
}

}  // namespace
}  // namespace brevane
