// What the readers of a note share: the accidentals written in the bar, and
// the tables of note letters, degrees and decorations.
#pragma once

#include <cstdint>
#include <string_view>

#include "../ScoreData/Failure.h"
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

// A set of bytes, one flag for each.
struct ByteSet {
  bool is[256];
  constexpr explicit ByteSet(std::string_view bytes) : is() {
    for (const char c : bytes) is[static_cast<unsigned char>(c)] = true;
  }
};

// What may follow a note and change it: a tie and the marks of broken rhythm.
inline constexpr ByteSet kTieOrBrokenRhythm{"-<>"};

// The characters that may start a decoration before a note: ". u v ~".
inline constexpr ByteSet kDecorations{".uv~"};

// What makes a "|" more than a plain bar line when it follows: "||", "|:",
// "|]", and "|1" to "|9" (a bar line and an ending).
inline constexpr ByteSet kAfterBarLine{"|:]123456789"};
inline bool plain_bar_line_ends_at(char next) { return !kAfterBarLine.is[static_cast<unsigned char>(next)]; }

// The longest note the reading can count (32767 / 256 of a whole note).
[[noreturn]] inline void fail_too_long() { fail("note longer than 127 whole notes"); }

inline bool digit_1_to_9(char c) { return c >= '1' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

// A decoration written "!name!" or "+name+" that starts at position q of a
// line of `length` bytes: the position after its closing mark, or -1 where
// there is none.  "!" takes any name without spaces, tabs, "!" or "|"; "+"
// only the decoration names of ABC 2.1 (old tune books write chords as
// "+CEG+").
int decoration_end(const char* line, int q, int length);

}  // namespace note_reading

// What a key signature does to each letter (C = 0 ... B = 6), in semitones:
// n sharps raise the first n letters of F C G D A E B, n flats lower the
// first n of B E A D G C F.  Indexed by the key signature number 0 .. 14.
struct SignatureTable {
  int8_t alteration[15][7];
  constexpr SignatureTable() : alteration() {
    constexpr int kSharps[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
    constexpr int kFlats[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
    for (int key = 0; key < 15; ++key) {
      for (int n = 0; n < key - 7; ++n) alteration[key][kSharps[n]] = 1;
      for (int n = 0; n < 7 - key; ++n) alteration[key][kFlats[n]] = -1;
    }
  }
};
inline constexpr SignatureTable kSignatures;

// The accidentals written in the current bar, per letter: an accidental holds
// for its letter in every octave until the bar ends, a key change inside the
// bar included.  A note's alteration value is stored against the key
// signature: 16 + 8 per semitone that the note sounds above what the
// signature gives its letter (in D major a plain f is 16, =f is 8).
struct BarAccidentals {
  static constexpr int8_t kNotWritten = 127;
  Accidental pending = Accidental::None;  // written before the note being read, not applied yet
  bool any_written = false;               // some letter of `written` holds one
  int8_t written[7] = {kNotWritten, kNotWritten, kNotWritten, kNotWritten,
                       kNotWritten, kNotWritten, kNotWritten};  // semitones, per letter C .. B

  void reset() {
    pending = Accidental::None;
    if (!any_written) return;
    any_written = false;
    for (int8_t& a : written) a = kNotWritten;
  }
  // The marks before a note ("^", "_", "="), as the pending accidental.
  void read(Cursor& c);
  // The alteration value of `pitch` in `key`: the pending accidental, which
  // then holds for its letter until the bar ends, or the one written before
  // in the bar, or none.
  // `key_has_own`: some letter of `key_own` holds one.
  int16_t apply(int16_t pitch, int16_t key_signature, int16_t step_offset, const int8_t* key_own, bool key_has_own = true);
};

BREVANE_INLINE int16_t BarAccidentals::apply(int16_t pitch, int16_t key_signature, int16_t step_offset,
                                             const int8_t* key_own, bool key_has_own) {
  // Most notes: nothing written before them, in the bar or the key.
  if (pending == Accidental::None && !any_written && !key_has_own) [[likely]]
    return 16;
  // The degree: the pitch mod 7, with -7 degree 0 and -1 degree 6 (32774 is
  // a multiple of 7 that makes every int16_t positive); the letter counts
  // from C, the degree from the key's tonic.
  const unsigned small = static_cast<unsigned>(pitch + 64);
  const int d = small < 128 ? note_reading::kDegrees.of[small]
                            : static_cast<int>(static_cast<unsigned>(pitch + 32774) % 7u);
  int letter = d + step_offset;  // the step offset is 0 .. 7
  if (letter >= 7) letter -= 7;
  if (pending != Accidental::None) {
    static constexpr int8_t kSemitones[6] = {0, -1, -2, 1, 2, 0};  // by Accidental
    written[letter] = kSemitones[static_cast<int>(pending)];
    any_written = true;
    pending = Accidental::None;
  }
  int sounding = written[letter];
  if (sounding == kNotWritten) {
    sounding = key_own[letter];  // an accidental of the key's own (the extended reading)
    if (sounding == kNotWritten) return 16;  // as the signature has it
  }
  const int against = key_signature >= 0 && key_signature <= 14 ? kSignatures.alteration[key_signature][letter] : 0;
  // Only -2 .. +2 against the signature can be stored: a double accidental
  // against the signature's own sign takes the nearest.
  const int value = 16 + 8 * (sounding - against);
  return static_cast<int16_t>(value < 0 ? 0 : value > 32 ? 32 : value);
}

}  // namespace brevane
