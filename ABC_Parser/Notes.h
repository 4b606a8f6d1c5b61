// What the readers of a note share: the accidentals written in the bar, and
// the tables of note letters, degrees and decorations.
#pragma once

#include <cstdint>

#include "../ScoreData/Inline.h"
#include "Cursor.h"

namespace brevane {

// The accidental written before a note.
enum class Accidental : uint8_t { None = 0, Flat = 1, DoubleFlat = 2, Sharp = 3, DoubleSharp = 4, Natural = 5 };

namespace note_reading {

// The accidental written by a run of marks: "^" counts +1, "_" -1, and "="
// sets the count to 16 (marks after a natural count on from there).
inline Accidental accidental_of(int marks) {
  if (marks == 0) return Accidental::None;
  if (marks > 8) return Accidental::Natural;
  if (marks == 1) return Accidental::Sharp;
  if (marks == -1) return Accidental::Flat;
  if (marks == 2) return Accidental::DoubleSharp;
  if (marks == -2) return Accidental::DoubleFlat;
  return Accidental::None;
}

inline constexpr int8_t kNoLetter = 127;

// The degree of a note letter (the pitch number it gives before octave marks
// and the key's step offset), kNoLetter for any other byte.
struct LetterTable {
  int8_t degree[256];
  constexpr LetterTable() : degree() {
    for (int c = 0; c < 256; ++c) degree[c] = kNoLetter;
    for (int c = 'c'; c <= 'g'; ++c) degree[c] = static_cast<int8_t>(c - 'c');
    degree[static_cast<int>('a')] = 5;
    degree[static_cast<int>('b')] = 6;
    for (int c = 'C'; c <= 'G'; ++c) degree[c] = static_cast<int8_t>(c - 'C' - 7);
    degree[static_cast<int>('A')] = -2;
    degree[static_cast<int>('B')] = -1;
  }
};
inline constexpr LetterTable kLetters;

inline bool is_note_letter(char c) { return kLetters.degree[static_cast<unsigned char>(c)] != kNoLetter; }

// The degree (pitch number mod 7) of the pitch numbers -64 .. 63, which
// nearly every note has.
struct DegreeTable {
  int8_t of[128];
  constexpr DegreeTable() : of() {
    for (int p = -64; p < 64; ++p) of[p + 64] = static_cast<int8_t>((p % 7 + 7) % 7);
  }
};
inline constexpr DegreeTable kDegrees;

// The characters that may start a decoration before a note: ". u v ~".
struct DecorationTable {
  bool is[256];
  constexpr DecorationTable() : is() {
    is[static_cast<unsigned char>('.')] = true;
    is[static_cast<unsigned char>('u')] = true;
    is[static_cast<unsigned char>('v')] = true;
    is[static_cast<unsigned char>('~')] = true;
  }
};
inline constexpr DecorationTable kDecorations;

inline bool digit_1_to_9(char c) { return c >= '1' && c <= '9'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace note_reading

// The accidentals written in the current bar, per degree (pitch number mod 7).
struct BarAccidentals {
  Accidental pending = Accidental::None;  // written before the note being read, not applied yet
  int16_t in_force[7] = {};                // the alteration value of each degree: 16 + 8 per semitone

  void reset() {
    pending = Accidental::None;
    for (int16_t& a : in_force) a = 16;
  }
  // The marks before a note ("^", "_", "="), as the pending accidental.
  void read(Cursor& c);
  // The alteration value of `pitch`: the pending accidental, which then holds
  // for its degree until the bar ends, or the one in force.
  int16_t apply(int16_t pitch, int16_t key_signature);

 private:
  int16_t apply_pending(int degree, int16_t key_signature);
};

BREVANE_INLINE int16_t BarAccidentals::apply(int16_t pitch, int16_t key_signature) {
  // The degree: the pitch mod 7, with -7 degree 0 and -1 degree 6 (32774 is
  // a multiple of 7 that makes every int16_t positive).
  const unsigned small = static_cast<unsigned>(pitch + 64);
  const int d = small < 128 ? note_reading::kDegrees.of[small]
                            : static_cast<int>(static_cast<unsigned>(pitch + 32774) % 7u);
  if (pending == Accidental::None) return in_force[d];  // no accidental written before the note
  return apply_pending(d, key_signature);
}

}  // namespace brevane
