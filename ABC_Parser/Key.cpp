// The key field: the key signature ACTKEY (7 + sharps, 7 - flats) and the
// step offset ACTDUR from which pitch numbers are counted.
#include "ABC_Parser.h"

namespace brevane {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool key_letter(char c) {
  c = upper(c);
  return c >= 'A' && c <= 'G';
}

struct Mode {
  const char* text;
  int key;
  int dur;
};

// Compared in this order with the first three characters after the key.
constexpr Mode kModes[] = {
    {"ION", 0, 0},  {"DOR", -2, -1}, {"PHR", -4, -2}, {"LYD", 1, -3},
    {"MIX", -1, -4}, {"AEO", -3, -5}, {"LOC", -5, -6}, {"MAJ", 0, 0},
};

}  // namespace

void ABC_Parser::READKEY(bool INLINE) {
  SKIPCHAR(2);
  SKIPSPACE();

  // A value that does not start with a key letter names no key.  "none" and
  // an empty value mean no signature; anything else leaves the key as it was.
  const bool has_letter = key_letter(ACTCHAR);
  bool no_signature = false;
  if (!has_letter) {
    const std::string_view rest = NEXTLINE();
    bool none = rest.size() >= 4;
    for (size_t i = 0; none && i < 4; ++i) none = upper(rest[i]) == "NONE"[i];
    no_signature = none || rest.empty() || (INLINE && ACTCHAR == ']');
  }

  const char A = upper(ACTCHAR);
  NEXTCHAR();
  const char C = upper(ACTCHAR);
  if (C == '#' || C == 'B') NEXTCHAR();  // "b" and "B" both mean flat here
  SKIPSPACE();
  const std::string_view rest = NEXTLINE();
  char U[3] = {0, 0, 0};
  const size_t ulen = rest.size() < 3 ? rest.size() : 3;
  for (size_t i = 0; i < ulen; ++i) U[i] = upper(rest[i]);

  if (!has_letter) {
    if (no_signature) {
      ACTKEY = 7;
      ACTDUR = 0;
    }
    return;
  }

  int dur = A - 'C';
  if (dur < 0) dur += 7;
  static constexpr int kLetterKey[7] = {3, 5, 0, 2, 4, -1, 1};  // A B C D E F G
  int key = kLetterKey[A - 'A'];
  if (C == '#')
    key += 7;
  else if (C == 'B')
    key -= 7;

  bool found = false;
  for (const Mode& m : kModes) {
    if (ulen == 3 && U[0] == m.text[0] && U[1] == m.text[1] && U[2] == m.text[2]) {
      key += m.key;
      dur += m.dur;
      found = true;
      break;
    }
  }
  if (!found && ulen > 0 && U[0] == 'M') {  // any other word in M is minor
    key -= 3;
    dur -= 5;
  }
  if (dur < 0) dur += 7;
  // More than seven sharps or flats: the enharmonic key (the letter stays).
  if (key < -7)
    key += 12;
  else if (key > 7)
    key -= 12;
  ACTKEY = static_cast<int16_t>(key + 7);
  ACTDUR = static_cast<int16_t>(dur);
  if (ACTKEY == 0) ACTDUR = 7;
}

}  // namespace brevane
