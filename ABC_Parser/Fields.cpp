// The numeric header fields: unit note length (L:), meter (M:), tempo (Q:),
// and the bar-length accounting.
#include "ABC_Parser.h"

namespace brevane {

void NOTELENGTH::READ(ABC_Parser& P) {
  P.SKIPCHAR(2);
  P.SKIPSPACE();
  const int32_t numerator = P.READDIGIT();
  if (numerator * 256 > INT16_MAX)
    fail("unit note length numerator " + std::to_string(numerator) + " is too large (at most 127)");
  const int16_t num = static_cast<int16_t>(numerator * 256);
  P.NEXTCHAR();  // exactly one character passes as the separator, whatever it is
  const int16_t den = P.READDIGIT();
  if (den == 0) fail("unit note length without a denominator (or with 0)");
  LEN = static_cast<int16_t>(num / den);
  CHANGED = true;
}

void NOTELENGTH::GETFROMMETER(const ABC_Parser& P) {
  if (CHANGED) return;
  const METER& m = P.ACTMETER;
  if (m.QUOT == 0) {
    LEN = 32;  // a free meter ("M:none", "M:3") gives an eighth
    return;
  }
  // The meter's value below 0.75 (QUOT is never negative) gives a sixteenth.
  LEN = 4 * int32_t{m.MULT} < 3 * int32_t{m.QUOT} ? 16 : 32;
}

void METER::READ(ABC_Parser& P) {
  P.SKIPCHAR(2);
  P.SKIPSPACE();
  ALLABREVE = false;
  CHANGED = true;
  if (P.ACTCHAR == 'C') {
    P.NEXTCHAR();
    if (P.ACTCHAR == '|') {  // cut time; the "|" stays current
      MULT = 2;
      QUOT = 2;
      ALLABREVE = true;
    } else {
      MULT = 4;
      QUOT = 4;
    }
  } else {
    MULT = P.READDIGIT();
    P.NEXTCHAR();  // one separator character, whatever it is
    QUOT = P.READDIGIT();
  }
}

static bool digit_1_to_9(char c) { return c >= '1' && c <= '9'; }

void TEMPO::READ(ABC_Parser& P) {
  P.SKIPCHAR(2);
  P.SKIPSPACE();
  INIT();
  if (digit_1_to_9(P.ACTCHAR)) {
    NOTESPERMINUTE = P.READDIGIT();
    if (P.ACTCHAR == '/') {  // the number was the numerator of the beat
      ABSOLUTE = true;
      MULT = NOTESPERMINUTE;
      P.NEXTCHAR();
      QUOT = P.READDIGIT();
      P.SKIPCHAR(1);  // the "=", or whatever stands there
      NOTESPERMINUTE = P.READDIGIT();
    }
  } else if (P.ACTCHAR == 'C') {
    P.NEXTCHAR();
    if (digit_1_to_9(P.ACTCHAR)) MULT = P.READDIGIT();
    if (P.ACTCHAR == '/') {
      P.NEXTCHAR();
      if (digit_1_to_9(P.ACTCHAR)) QUOT = P.READDIGIT();
    }
    P.NEXTCHAR();
    NOTESPERMINUTE = P.READDIGIT();
  }
}

int16_t ABC_Parser::ABSOLUTETEMPO() {
  const int64_t product = int64_t{ACTTEMPO.NOTESPERMINUTE} * ACTTEMPO.MULT * 4;
  if (product > INT32_MAX || product < INT32_MIN) fail("tempo " + std::to_string(product) + " is too large");
  if (ACTTEMPO.QUOT == 0) fail("tempo with a beat of denominator 0");
  int64_t T = product / ACTTEMPO.QUOT;
  if (!ACTTEMPO.ABSOLUTE) T = T * ACTNOTELENGTH.LEN / 256;
  return checked_int16(T, "tempo");
}

void ABC_Parser::ADDBARDIST(int16_t NL, bool GRACE) {
  if (GRACE) return;
  // The count only tells whether a bar is incomplete: past 32767 it stays there.
  const int32_t sum = int32_t{ACTBARDIST} + NL;
  ACTBARDIST = sum > INT16_MAX ? INT16_MAX : checked_int16(sum);
}

bool ABC_Parser::SETBAR() {
  if (ACTMETER.QUOT == 0) return false;
  const int16_t B = checked_int16(int32_t{256 / ACTMETER.QUOT} * ACTMETER.MULT, "bar length");
  return B > ACTBARDIST && ACTBARDIST > 0;
}

}  // namespace brevane
