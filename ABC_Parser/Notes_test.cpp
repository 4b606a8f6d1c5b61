#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

TEST(Notes, PitchNumbers) {
  struct {
    const char* note;
    int step_offset;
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
    r->p.fields().key.step_offset = static_cast<int16_t>(c.step_offset);
    EXPECT_EQ(r->p.read_pitch(), c.pitch) << c.note;
    EXPECT_EQ(r->p.carried().last_head_failed, c.error) << c.note;
    EXPECT_EQ(r->p.cursor().current(), c.after) << c.note;
  }
}

// A pitch number beyond what the file's pitch byte holds (-64 to 63) is
// still stored by its low eight bits, and told once, at the first such head.
TEST(Notes, PitchBeyondTheFileIsToldOnce) {
  const std::string reason64 = "pitch 64 does not fit in the score file (-64 to 63); the note is misread";
  const struct {
    std::string music;
    int line, column;  // of the warning; 0 for none
    std::string reason;
  } cases[] = {
      {"c''''''''' B,,,,,,,,, |", 0, 0, ""},  // 63 and -64 fit
      {"c d''''''''' e''''''''' C,,,,,,,,,", 3, 3, reason64},
      {"a [c^C,,,,,,,,,] C,,,,,,,,,", 3, 5,
       "pitch -70 does not fit in the score file (-64 to 63); the note is misread"},
      {"!x!.=d'''''''''2", 3, 5, reason64},  // at the head, after the decorations
  };
  for (const auto& c : cases) {
    Reader r("X:1\nK:C\n" + c.music + "\n");
    r.reader.read_all();
    if (c.line == 0) {
      EXPECT_TRUE(r.warnings.all().empty()) << c.music;
      continue;
    }
    ASSERT_EQ(r.warnings.all().size(), 1u) << c.music;
    const Warning& w = r.warnings.all()[0];
    EXPECT_EQ(w.kind, WarningKind::PitchOutOfRange) << c.music;
    EXPECT_EQ(w.reason, c.reason) << c.music;
    EXPECT_EQ(w.line, c.line) << c.music;
    EXPECT_EQ(w.column, c.column) << c.music;
  }
}

// Reads a run of notes of one bar ("^F F f") and gives the alteration value of each.
std::vector<int> alterations(const std::string& notes, int key) {
  auto r = Reader::at(notes);
  r->p.fields().key.signature = static_cast<int16_t>(key);
  r->p.carried().accidentals.reset();
  std::vector<int> out;
  while (r->p.cursor().current() != '\n') {
    if (r->p.cursor().current() == ' ') {
      r->p.cursor().advance();
      continue;
    }
    if (r->p.cursor().current() == '|') {
      r->p.carried().accidentals.reset();
      r->p.cursor().advance();
      continue;
    }
    r->p.carried().accidentals.read(r->p.cursor());
    out.push_back(r->p.carried().accidentals.apply(r->p.read_pitch(), r->p.fields().key.signature));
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
    r->p.fields().unit_length.length = 32;
    EXPECT_EQ(r->p.read_length(), c.len) << c.marks;
    EXPECT_EQ(r->p.cursor().current(), c.after) << c.marks;
  }
  auto r = Reader::at("512");
  r->p.fields().unit_length.length = 64;
  EXPECT_THROW(r->p.read_length(), ConversionError);
}

// The pending texts after reading annotations from the start of `line`.
std::vector<std::string> annotations(const std::string& line, char* after) {
  auto r = Reader::at(line);
  r->p.read_annotations();
  std::vector<std::string> out;
  for (DrawObject* d = r->score.pending_draw_objects().head; d != nullptr; d = d->next) {
    EXPECT_EQ(d->kind, DrawObjectKind::SimpleText);
    EXPECT_EQ(d->font, Font::Times10);
    EXPECT_EQ(d->align, 1);
    EXPECT_EQ(d->dx, 20);
    EXPECT_EQ(d->dy, -100);
    out.push_back(d->text);
  }
  *after = r->p.cursor().current();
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

// read_head() reads a head as the accidental reader, read_pitch() and the
// accidentals' apply() do one after the other: the same entry, flags, bar
// memory, cursor and echo.
TEST(Notes, ReadHeadIsTheStepwiseReaders) {
  const char* heads[] = {"c",   "C,,",  "^f'",   "__B,2", "=e",  "^^^c", "=^g",  "_=_a", "x'",  "H",
                         "^",   "^^",   "c''''", "b,',",  "z",   "",     "^ c",  "E/2",  "G|",  "\x01" "c",
                         "_e'", "^=C,", "a-",    "B>",    "[c]", "'c",   "=,",   "f'x"};
  for (const char* h : heads) {
    for (int step_offset : {0, 4, -3}) {
      for (int key : {7, 9, 4}) {
        for (bool debug : {false, true}) {
          Reader a("x\n" + std::string(h) + "\n", debug);
          Reader b("x\n" + std::string(h) + "\n", debug);
          for (Reader* r : {&a, &b}) {
            r->p.cursor().next_line();
            r->p.cursor().next_line();
            r->p.fields().key.step_offset = static_cast<int16_t>(step_offset);
            r->p.fields().key.signature = static_cast<int16_t>(key);
            r->p.carried().accidentals.reset();
            r->p.carried().accidentals.in_force[3] = 8;  // an F flattened earlier in the bar
          }
          a.p.read_head(2);
          b.p.carried().accidentals.read(b.p.cursor());
          const int16_t pitch = b.p.read_pitch();
          const int acc = b.p.carried().accidentals.apply(pitch, b.p.fields().key.signature);
          const std::string what = std::string("\"") + h + "\" step_offset " + std::to_string(step_offset) + " key " + std::to_string(key);
          EXPECT_EQ(a.p.chord().pitch[2], static_cast<uint8_t>(pitch & 0xFF)) << what;
          EXPECT_EQ(a.p.chord().alteration[2], acc) << what;
          EXPECT_EQ(a.p.carried().last_head_failed, b.p.carried().last_head_failed) << what;
          for (int d = 0; d < 7; ++d) EXPECT_EQ(a.p.carried().accidentals.in_force[d], b.p.carried().accidentals.in_force[d]) << what;
          EXPECT_EQ(a.p.carried().accidentals.pending, b.p.carried().accidentals.pending) << what;
          EXPECT_EQ(a.p.cursor().current(), b.p.cursor().current()) << what;
          EXPECT_EQ(a.p.cursor().column(), b.p.cursor().column()) << what;
          EXPECT_EQ(a.echo(), b.echo()) << what;
        }
      }
    }
  }
}

// The degree of every pitch number, small or large, as apply() finds it.
TEST(Notes, ApplyFindsTheDegreeOfEveryPitch) {
  BarAccidentals acc;
  for (int pitch = INT16_MIN; pitch <= INT16_MAX; ++pitch) {
    acc.reset();
    const int d = ((pitch % 7) + 7) % 7;
    acc.in_force[d] = 24;
    ASSERT_EQ(acc.apply(static_cast<int16_t>(pitch), 7), 24) << pitch;
  }
}

}  // namespace
}  // namespace brevane
