// The key field: the key signature (7 + sharps, 7 - flats) and the step
// offset from which pitch numbers are counted.
#include <string_view>

#include "Fields.h"

namespace brevane {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool key_letter(char c) {
  c = upper(c);
  return c >= 'A' && c <= 'G';
}

// A mode changes the signature of the letter's major key by `key` and moves
// the tonic's step by `step`.
struct Mode {
  const char* text;
  int key;
  int step;
};

// Compared in this order with the first three characters after the key.
constexpr Mode kModes[] = {
    {"ION", 0, 0},  {"DOR", -2, -1}, {"PHR", -4, -2}, {"LYD", 1, -3},
    {"MIX", -1, -4}, {"AEO", -3, -5}, {"LOC", -5, -6}, {"MAJ", 0, 0},
};

// The value begins with a word in any capitals.
bool begins_with(std::string_view value, std::string_view word) {
  if (value.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper(value[i]) != word[i]) return false;
  return true;
}

// A field that names only a clef ("K:bass", "K:clef=alto") keeps the key.
constexpr std::string_view kClefWords[] = {"CLEF", "BASS", "ALTO", "TENOR", "TREBLE", "PERC"};

constexpr size_t kShortestClefWord = [] {
  size_t n = kClefWords[0].size();
  for (std::string_view word : kClefWords) n = word.size() < n ? word.size() : n;
  return n;
}();

bool names_only_a_clef(std::string_view value) {
  if (value.size() < kShortestClefWord) return false;  // most keys: "G", "Em", "Bb"
  for (std::string_view word : kClefWords)
    if (begins_with(value, word)) return true;
  return false;
}

}  // namespace

void Key::read(Cursor& c, bool inline_field) {
  c.skip(2);
  c.skip_spaces();

  // A field that names only a clef keeps the key as it is ("K:bass" is no B
  // major); the clef is the extended reading's business.
  const std::string_view value = c.rest_of_line();
  if (names_only_a_clef(value)) return;
  // Bagpipe music: "Hp" has the signature of two sharps (the tonic offset of
  // D), "HP" none at all.
  if (begins_with(value, "HP")) {
    const bool with_signature = value[0] == 'H' && value[1] == 'p';
    signature = with_signature ? 9 : 7;
    step_offset = with_signature ? 1 : 0;
    return;
  }

  // A value that does not start with a key letter names no key.  "none" and
  // an empty value mean no signature; anything else leaves the key as it was.
  const bool has_letter = key_letter(c.current());
  bool no_signature = false;
  if (!has_letter) {
    const std::string_view rest = c.rest_of_line();
    bool none = rest.size() >= 4;
    for (size_t i = 0; none && i < 4; ++i) none = upper(rest[i]) == "NONE"[i];
    no_signature = none || rest.empty() || (inline_field && c.current() == ']');
  }

  const char letter = upper(c.current());
  c.advance();
  const char sign = upper(c.current());
  if (sign == '#' || sign == 'B') c.advance();  // "b" and "B" both mean flat here
  c.skip_spaces();
  const std::string_view rest = c.rest_of_line();
  // The mode: the first three characters after the key, in capitals.
  char mode[3] = {0, 0, 0};
  const size_t mode_length = rest.size() < 3 ? rest.size() : 3;
  for (size_t i = 0; i < mode_length; ++i) mode[i] = upper(rest[i]);

  if (!has_letter) {
    if (no_signature) {
      signature = 7;
      step_offset = 0;
    }
    return;
  }

  int step = letter - 'C';
  if (step < 0) step += 7;
  static constexpr int kLetterKey[7] = {3, 5, 0, 2, 4, -1, 1};  // A B C D E F G
  int key = kLetterKey[letter - 'A'];
  if (sign == '#')
    key += 7;
  else if (sign == 'B')
    key -= 7;

  bool found = false;
  for (const Mode& m : kModes) {
    if (mode_length == 3 && mode[0] == m.text[0] && mode[1] == m.text[1] && mode[2] == m.text[2]) {
      key += m.key;
      step += m.step;
      found = true;
      break;
    }
  }
  if (!found && mode_length > 0 && mode[0] == 'M') {  // any other word in M is minor
    key -= 3;
    step -= 5;
  }
  if (step < 0) step += 7;
  // More than seven sharps or flats: the enharmonic key (the letter stays).
  if (key < -7)
    key += 12;
  else if (key > 7)
    key -= 12;
  signature = static_cast<int16_t>(key + 7);
  step_offset = static_cast<int16_t>(step);
  if (signature == 0) step_offset = 7;
}

void Key::read_own_accidentals(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  if (i >= value.size() || !key_letter(value[i]) || names_only_a_clef(value.substr(i))) return;
  for (int8_t& a : own) a = kNone;
  i += 1;  // the key's letter; its sign and mode are words without accidentals
  // After the key: "exp" makes the key's accidentals the only ones; "^f",
  // "__b", "=c" ... each one letter's, with or without blanks between them
  // ("K:C^f^c").
  bool explicit_only = false;
  bool may_start = true;  // at a word's start or after a key accidental: "clef=bass" holds none
  while (i < value.size() && value[i] != ']' && value[i] != '%') {
    if (value[i] == ' ' || value[i] == '\t') {
      may_start = true;
      ++i;
      continue;
    }
    if (may_start && begins_with(value.substr(i), "EXP")) {
      explicit_only = true;
      i += 3;
      continue;
    }
    if (!may_start || (value[i] != '^' && value[i] != '_' && value[i] != '=')) {
      may_start = false;
      ++i;
      continue;
    }
    int semitones = 0;
    while (i < value.size() && (value[i] == '^' || value[i] == '_' || value[i] == '=')) {
      semitones = value[i] == '^' ? semitones + 1 : value[i] == '_' ? semitones - 1 : 0;
      ++i;
    }
    if (i >= value.size() || !key_letter(value[i]) || semitones < -2 || semitones > 2) continue;
    static constexpr int kLetterIndex[7] = {5, 6, 0, 1, 2, 3, 4};  // A B C D E F G
    own[kLetterIndex[upper(value[i]) - 'A']] = static_cast<int8_t>(semitones);
    ++i;  // may_start stays: "^f^c"
  }
  if (explicit_only)
    for (int8_t& a : own)
      if (a == kNone) a = 0;
  has_own = false;
  for (int8_t a : own) has_own = has_own || a != kNone;
}

}  // namespace brevane
