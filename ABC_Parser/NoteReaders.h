// The readers of a note head and a note length, and the accidental memory's
// common case: inline, as they run for every note read.  Included at the end
// of ABC_Parser.h.
#pragma once

namespace brevane {

namespace note_reading {

// The accidental written by a run of marks: "^" counts +1, "_" -1, and "="
// sets the count to 16.
inline TACC accidental_of(int A) {
  if (A == 0) return ACC_NONE;
  if (A > 8) return ACC_R;
  if (A == 1) return ACC_X;
  if (A == -1) return ACC_B;
  if (A == 2) return ACC_XX;
  if (A == -2) return ACC_BB;
  return ACC_NONE;
}

inline constexpr int8_t kNoLetter = 127;

// The degree of a note letter (the pitch number it gives before octave marks
// and transposition), kNoLetter for any other byte.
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

BREVANE_INLINE int16_t TACCIDENTAL::EVAL(int16_t NOTE, int16_t ACTKEY) {
  // The degree: NOTE mod 7, with -7 degree 0 and -1 degree 6 (32774 is a
  // multiple of 7 that makes every int16_t positive).
  const unsigned small = static_cast<unsigned>(NOTE + 64);
  const int d = small < 128 ? note_reading::kDegrees.of[small]
                            : static_cast<int>(static_cast<unsigned>(NOTE + 32774) % 7u);
  if (NEWACC == ACC_NONE) return ACC[d];  // no accidental written before the note
  return eval_written(d, ACTKEY);
}

// The same as ACTACCIDENTAL.READ, READNOTE and ACTACCIDENTAL.EVAL in turn,
// storing the head in entry i of ACTNOTEARRAY, for a head that starts at
// position q of the line; gives the position after it.  The line is read
// through a local index (the bytes after the line are 0, which no mark or
// letter is), and the cursor is not moved: the caller moves it once, unless
// a failure does first, to where those readers would leave it.
BREVANE_INLINE int ABC_Parser::scan_head(int q, int i) {
  const char* L = line_;
  int A = 0;
  for (;; ++q) {
    const char c = L[q];
    if (c == '^')
      ++A;
    else if (c == '_')
      --A;
    else if (c == '=')
      A = 16;
    else
      break;
  }
  ACTACCIDENTAL.NEWACC = note_reading::accidental_of(A);

  // The letter is consumed whether or not it is a note letter (a letter is
  // never the 0 after the line, so the cursor is inside it then).
  int N = note_reading::kLetters.degree[static_cast<unsigned char>(L[q])];
  if (N != note_reading::kNoLetter) {
    ACTNOTEERROR = false;
    ++q;
  } else {
    ACTNOTEERROR = true;
    N = 0;
    if (q < len_) ++q;
  }
  int O = 0;
  for (;; ++q) {
    const char c = L[q];
    if (c == '\'')
      ++O;
    else if (c == ',')
      --O;
    else
      break;
  }
  const int P = 7 * O + N - ACTDUR;
  if (P < INT16_MIN || P > INT16_MAX) {
    ADVANCETO(q);
    checked_int16(P, "pitch");
  }
  const int16_t pitch = static_cast<int16_t>(P);
  ACTNOTEARRAY.NOTE[i] = keep_low_byte(pitch);  // the pitch byte keeps its low eight bits
  const int16_t value = ACTACCIDENTAL.EVAL(pitch, ACTKEY);
  if (value < 0 || value > 255) {
    ADVANCETO(q);
    checked_byte(value, "alteration value");
  }
  ACTNOTEARRAY.ACC[i] = static_cast<uint8_t>(value);
  return q;
}

BREVANE_INLINE void ABC_Parser::READHEAD(int i) { ADVANCETO(scan_head(pos_, i)); }

// A number of up to four digits is read through a local index; a longer one,
// which may not fit, is left to READDIGIT, which names it when it does not.
BREVANE_INLINE int32_t ABC_Parser::read_number_at(int& q) {
  const char* L = line_;
  int end = q;
  int32_t v = 0;
  while (end < q + 4 && note_reading::digit(L[end])) {
    v = v * 10 + (L[end] - '0');
    ++end;
  }
  if (note_reading::digit(L[end])) {
    ADVANCETO(q);
    v = READDIGIT();
    q = pos_;
    return v;
  }
  q = end;
  return v;
}

// READNOTEDURATION for the marks at position q of the line; q moves past
// them.  The cursor is moved only before a failure (to q); else the caller
// moves it.
BREVANE_INLINE int16_t ABC_Parser::scan_length(int& q) {
  const char* L = line_;
  int32_t NL1 = 1;
  if (note_reading::digit_1_to_9(L[q])) NL1 = read_number_at(q);
  int32_t NL2 = 1;
  if (L[q] == '/') {
    ++q;
    if (note_reading::digit_1_to_9(L[q]))
      NL2 = read_number_at(q);
    else
      NL2 = 2;
  }
  const int32_t scaled = NL1 * ACTNOTELENGTH.LEN;
  const int32_t length = NL2 == 1 ? scaled : scaled / NL2;  // most notes have no divisor
  if (length > INT16_MAX) {
    ADVANCETO(q);
    fail_int16(length, "note length");
  }
  return static_cast<int16_t>(length);
}

BREVANE_INLINE int16_t ABC_Parser::READNOTEDURATION() {
  int q = pos_;
  const int16_t length = scan_length(q);
  ADVANCETO(q);
  return length;
}

// A head and its length marks, with one move of the cursor.
BREVANE_INLINE int16_t ABC_Parser::READHEADANDLENGTH(int i) {
  int q = scan_head(pos_, i);
  const int16_t length = scan_length(q);
  ADVANCETO(q);
  return length;
}

}  // namespace brevane
