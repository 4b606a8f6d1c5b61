// The small readers of one note: accidentals and the accidental memory of the
// bar, octave marks, the note letter, length marks, and quoted annotations.
#include "ABC_Parser.h"

namespace brevane {

namespace {

// The accidental written by a run of marks: "^" counts +1, "_" -1, and "="
// sets the count to 16.
TACC accidental_of(int A) {
  if (A == 0) return ACC_NONE;
  if (A > 8) return ACC_R;
  if (A == 1) return ACC_X;
  if (A == -1) return ACC_B;
  if (A == 2) return ACC_XX;
  if (A == -2) return ACC_BB;
  return ACC_NONE;
}

constexpr int8_t kNoLetter = 127;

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
constexpr LetterTable kLetters;

bool digit_1_to_9(char c) { return c >= '1' && c <= '9'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TACCIDENTAL::READ(ABC_Parser& P) {
  int A = 0;
  for (;;) {
    if (P.ACTCHAR == '^')
      ++A;
    else if (P.ACTCHAR == '_')
      --A;
    else if (P.ACTCHAR == '=')
      A = 16;  // marks after a natural count on from 16
    else
      break;
    P.NEXTCHAR();
  }
  NEWACC = accidental_of(A);
}

int16_t TACCIDENTAL::EVAL(int16_t NOTE, int16_t ACTKEY) {
  int d = NOTE % 7;  // -7 is degree 0, -1 degree 6
  if (d < 0) d += 7;
  switch (NEWACC) {
    case ACC_NONE:
      break;
    case ACC_B:
      ACC[d] = 8;
      break;
    case ACC_BB:
      ACC[d] = 0;
      break;
    case ACC_X:
      ACC[d] = 24;
      break;
    case ACC_XX:
      ACC[d] = 32;
      break;
    case ACC_R:
      // A natural cancels an accidental of the bar; on an unaltered degree it
      // takes the direction of the key signature, whatever the degree.
      if (ACC[d] != 16)
        ACC[d] = 16;
      else if (ACTKEY > 7)
        ACC[d] = 8;
      else if (ACTKEY < 7)
        ACC[d] = 24;
      else
        ACC[d] = 16;
      break;
  }
  NEWACC = ACC_NONE;
  return ACC[d];
}

int16_t ABC_Parser::READ_OCTAVE() {
  int16_t O = 0;
  for (;;) {
    if (ACTCHAR == '\'')
      ++O;
    else if (ACTCHAR == ',')
      --O;
    else
      return O;
    NEXTCHAR();
  }
}

int16_t ABC_Parser::READNOTE() {
  ACTNOTEERROR = false;
  int N = 0;
  const char c = ACTCHAR;
  if (c >= 'c' && c <= 'g')
    N = c - 'c';
  else if (c == 'a' || c == 'b')
    N = c - 'a' + 5;
  else if (c >= 'C' && c <= 'G')
    N = c - 'C' - 7;
  else if (c == 'A' || c == 'B')
    N = c - 'A' - 2;
  else
    ACTNOTEERROR = true;
  NEXTCHAR();  // consumed whether or not it was a note letter
  const int O = READ_OCTAVE();
  return checked_int16(7 * O + N - ACTDUR, "pitch");
}

// The same as ACTACCIDENTAL.READ, READNOTE and ACTACCIDENTAL.EVAL in turn,
// storing the head in entry i of ACTNOTEARRAY.  The marks and the letter are
// read through a local index into the line (the bytes after the line are 0,
// which none of them is), and the cursor moves once, to where those readers
// leave it, before anything can fail.
void ABC_Parser::READHEAD(int i) {
  const char* L = line_;
  int q = pos_;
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
  ACTACCIDENTAL.NEWACC = accidental_of(A);

  int N = kLetters.degree[static_cast<unsigned char>(L[q])];
  ACTNOTEERROR = N == kNoLetter;
  if (ACTNOTEERROR) N = 0;
  if (q < len_) ++q;  // consumed whether or not it was a note letter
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
  ADVANCETO(q);
  const int16_t pitch = checked_int16(7 * O + N - ACTDUR, "pitch");
  ACTNOTEARRAY.NOTE[i] = keep_low_byte(pitch);  // the pitch byte keeps its low eight bits
  ACTNOTEARRAY.ACC[i] = checked_byte(ACTACCIDENTAL.EVAL(pitch, ACTKEY), "alteration value");
}

// A number of up to four digits is read through a local index; a longer one,
// which may not fit, is left to READDIGIT, which names it when it does not.
int32_t ABC_Parser::read_number_at(int& q) {
  const char* L = line_;
  int end = q;
  int32_t v = 0;
  while (end < q + 4 && digit(L[end])) {
    v = v * 10 + (L[end] - '0');
    ++end;
  }
  if (digit(L[end])) {
    ADVANCETO(q);
    v = READDIGIT();
    q = pos_;
    return v;
  }
  q = end;
  return v;
}

int16_t ABC_Parser::READNOTEDURATION() {
  // The marks are read through a local index, and the cursor moves once.
  const char* L = line_;
  int q = pos_;
  int32_t NL1 = 1;
  if (digit_1_to_9(L[q])) NL1 = read_number_at(q);
  int32_t NL2 = 1;
  if (L[q] == '/') {
    ++q;
    if (digit_1_to_9(L[q]))
      NL2 = read_number_at(q);
    else
      NL2 = 2;
  }
  ADVANCETO(q);
  const int32_t scaled = NL1 * ACTNOTELENGTH.LEN;
  const int32_t length = NL2 == 1 ? scaled : scaled / NL2;  // most notes have no divisor
  if (length > INT16_MAX) fail_int16(length, "note length");
  return static_cast<int16_t>(length);
}

void ABC_Parser::READGUITARCHORD() {
  while (ACTCHAR == '"') {
    NEXTCHAR();  // the opening quote
    const std::string_view rest = NEXTLINE();
    const size_t close = rest.find('"');
    // Without a closing quote the text runs to the end of the line.
    const size_t n = close == std::string_view::npos ? rest.size() : close;
    std::string text(rest.substr(0, n));
    for (size_t i = 0; i < n; ++i) NEXTCHAR();
    if (close != std::string_view::npos) NEXTCHAR();  // the closing quote

    SCORE.ADDDRAWOBJECT(T_SIMPLETEXTOBJ);
    TDRAWOBJECT& t = *SCORE.PACTDRAWOBJECT;
    t.STSTRING = std::move(text);
    t.STFONTINDEX = TIMES_10;
    t.STALIGN = 1;
    t.STDX = 20;
    t.STDY = -100;
  }
}

}  // namespace brevane
