#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

struct KeyCase {
  const char* field;
  int key;
  int step_offset;
};

void expect_keys(const std::vector<KeyCase>& cases, int start_key = 7, int start_offset = 0) {
  for (const KeyCase& c : cases) {
    auto r = Reader::at(c.field);
    r->p.fields().key.signature = static_cast<int16_t>(start_key);
    r->p.fields().key.step_offset = static_cast<int16_t>(start_offset);
    const bool inline_field = c.field[0] == '[';
    if (inline_field) r->p.cursor().advance();
    r->p.fields().key.read(r->p.cursor(), inline_field);
    EXPECT_EQ(r->p.fields().key.signature, c.key) << c.field;
    EXPECT_EQ(r->p.fields().key.step_offset, c.step_offset) << c.field;
  }
}

TEST(Key, SignatureAndStepOffset) {
  expect_keys({
      {"K:C", 7, 0},       {"K:Am", 7, 0},      {"K:D dorian", 7, 0}, {"K:Ddor", 7, 0},   {"K:E phrygian", 7, 0},
      {"K:F lydian", 7, 0}, {"K:G mix", 7, 0},  {"K:A aeolian", 7, 0}, {"K:B locrian", 7, 0},
      {"K:G", 8, 4},       {"K:Em", 8, 4},
      {"K:D", 9, 1},       {"K:Bm", 9, 1},      {"K:E dor", 9, 1},    {"K:A mix", 9, 1},
      {"K:A", 10, 5},      {"K:F#m", 10, 5},    {"K:Amaj", 10, 5},    {"K:A major", 10, 5},
      {"K:E", 11, 2},      {"K:C#m", 11, 2},
      {"K:B", 12, 6},      {"K:G#m", 12, 6},
      {"K:F#", 13, 3},     {"K:D#m", 13, 3},
      {"K:C#", 14, 0},     {"K:A#m", 14, 0},
      {"K:F", 6, 3},       {"K:Dm", 6, 3},      {"K:Bb lydian", 6, 3},
      {"K:Bb", 5, 6},      {"K:Gm", 5, 6},
      {"K:Eb", 4, 2},      {"K:Cm", 4, 2},
      {"K:Ab", 3, 5},      {"K:Fm", 3, 5},
      {"K:Db", 2, 1},      {"K:Bbm", 2, 1},
      {"K:Gb", 1, 4},      {"K:Ebm", 1, 4},
      {"K:Cb", 0, 7},      {"K:Abm", 0, 7},
  });
}

TEST(Key, SpellingsAndOddities) {
  expect_keys({
      {"K:Am", 7, 0},   {"K:AM", 7, 0},    {"K:Amin", 7, 0},  {"K:A minor", 7, 0}, {"[K:Am]", 7, 0},
      {"K:Amix", 9, 1}, {"K:G", 8, 4},     {"K: Bb", 5, 6},   {"K:bb", 5, 6},      {"K:BB", 5, 6},
      {"K:G#", 3, 4},   {"K:Fb", 11, 3},   {"K:G clef=bass", 8, 4},
      {"K:D bass", 9, 1}, {"K:Gmx", 5, 6},  // a word in M that is not a mode counts as minor
      {"K:gm", 5, 6},   {"K:Eio", 11, 2},  {"K:F ION", 6, 3}, {"K:F lo", 6, 3},
  });
}

TEST(Key, ValuesWithoutAKeyLetter) {
  // "none" and an empty value mean no signature; anything else keeps the key.
  expect_keys({{"K:none", 7, 0}, {"K:NONE", 7, 0}, {"K:None x", 7, 0}, {"K:", 7, 0}, {"K:   ", 7, 0},
               {"[K:]", 7, 0},   {"[K: ]x", 7, 0}, {"K:1", 9, 1},     {"K:]", 9, 1}, {"K:non", 9, 1}},
              9, 1);
}

TEST(Key, ClefsKeepTheKeyAndBagpipesHaveTheirOwn) {
  // A value that begins with a clef word, in any capitals, is no key: K:bass
  // was read as B major and K:alto as A major.
  expect_keys({{"K:bass", 5, 6},   {"K: Bass", 5, 6},  {"K:alto", 5, 6},   {"K:ALTO4", 5, 6},
               {"K:clef=bass", 5, 6}, {"K:tenor", 5, 6}, {"K:treble", 5, 6}, {"K:perc", 5, 6},
               {"[K:bass]", 5, 6}},
              5, 6);
  // Highland pipes: Hp has the signature of D major, HP (and hp, hP) none.
  expect_keys({{"K:Hp", 9, 1}, {"K:HP", 7, 0}, {"K:hp", 7, 0}, {"K:hP", 7, 0}, {"[K:Hp]", 9, 1}}, 4, 2);
}

TEST(Key, ConsumesLetterAccidentalAndSpacesOnly) {
  auto r = Reader::at("K:Bb  minor");
  r->p.fields().key.read(r->p.cursor());
  EXPECT_EQ(r->p.cursor().current(), 'm');
  auto r2 = Reader::at("[K:D]abc");
  r2->p.cursor().advance();
  r2->p.fields().key.read(r2->p.cursor(), true);
  EXPECT_EQ(r2->p.cursor().current(), ']');
}

}  // namespace
}  // namespace brevane

namespace brevane {
namespace {

// The extended reading's accidentals of a key's own, per letter C .. B.
TEST(Key, AccidentalsOfItsOwn) {
  constexpr int8_t n = Key::kNone;
  struct {
    const char* value;
    std::vector<int> own;
  } cases[] = {
      {"C ^f ^c ^a", {1, n, n, 1, n, 1, n}},
      {" C^f^c^a", {1, n, n, 1, n, 1, n}},
      {"D phr ^f", {n, n, n, 1, n, n, n}},
      {"D exp _b", {0, 0, 0, 0, 0, 0, -1}},
      {"Bb __e =f", {n, n, -2, 0, n, n, n}},
      {"G", {n, n, n, n, n, n, n}},
      {"G clef=bass middle=d", {n, n, n, n, n, n, n}},
  };
  for (const auto& c : cases) {
    Key k;
    k.own[0] = 3;  // a key read before
    k.read_own_accidentals(c.value);
    EXPECT_EQ(std::vector<int>(k.own, k.own + 7), c.own) << c.value;
  }
  // A clef alone, or no key letter, keeps those in force.
  for (const char* value : {"bass", "clef=alto", "none", ""}) {
    Key k;
    k.own[3] = 1;
    k.read_own_accidentals(value);
    EXPECT_EQ(k.own[3], 1) << value;
  }
}

}  // namespace
}  // namespace brevane
