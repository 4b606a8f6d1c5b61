// The small readers of one note: accidentals and the accidental memory of the
// bar, octave marks, the note letter, length marks, and quoted annotations.
#include "ABC_Parser.h"

namespace brevane {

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
  NEWACC = note_reading::accidental_of(A);
}

int16_t TACCIDENTAL::eval_written(int d, int16_t ACTKEY) {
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
  int N = note_reading::kLetters.degree[static_cast<unsigned char>(ACTCHAR)];
  ACTNOTEERROR = N == note_reading::kNoLetter;
  if (ACTNOTEERROR) N = 0;
  NEXTCHAR();  // consumed whether or not it was a note letter
  const int O = READ_OCTAVE();
  return checked_int16(7 * O + N - ACTDUR, "pitch");
}

void ABC_Parser::READGUITARCHORD() {
  while (ACTCHAR == '"') {
    NEXTCHAR();  // the opening quote
    const std::string_view rest = NEXTLINE();
    const size_t close = rest.find('"');
    // Without a closing quote the text runs to the end of the line.
    const size_t n = close == std::string_view::npos ? rest.size() : close;
    std::string text(rest.substr(0, n));
    // Past the text and the closing quote (to the end of the line without one).
    ADVANCETO(pos_ + static_cast<int>(n) + (close != std::string_view::npos ? 1 : 0));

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
