// Note elements and body elements of a music line.
//
// READ_ELEMENT reads one element of a music line; whatever no other element
// claims is handed to READ_NOTEELEMENT, which appends one chord or rest.
// Characters that are not notes at all end up there too: such a failed
// element appends nothing, but still hands the pending drawing objects to the
// last note object, overwrites its tuplet mark and counts its length.
#include "ABC_Parser.h"

namespace brevane {

namespace {

bool is_note_letter(char c) {
  return note_reading::kLetters.degree[static_cast<unsigned char>(c)] != note_reading::kNoLetter;
}

}  // namespace

void ABC_Parser::READ_NOTEELEMENT() {
  int16_t VNL = ACTNOTELENGTH.LEN;
  bool VREST = false;
  ACTNOTEARRAY.COUNT = 0;
  ACTARTICULATION = 0;

  // Decorations; a space ends the run.
  while (note_reading::kDecorations.is[static_cast<unsigned char>(ACTCHAR)]) {
    char glyph;
    if (ACTCHAR == '.') {
      ACTARTICULATION = 1;
      NEXTCHAR();
      continue;
    } else if (ACTCHAR == 'u') {
      glyph = 'Z';
    } else if (ACTCHAR == 'v') {
      glyph = 'Y';
    } else if (ACTCHAR == '~') {
      glyph = 'w';
    } else {
      break;
    }
    SCORE.ADDDRAWOBJECT(T_SIMPLETEXTOBJ);
    TDRAWOBJECT& d = *SCORE.PACTDRAWOBJECT;
    d.STSTRING.assign(1, glyph);
    d.STFONTINDEX = CAPELLA_12;
    d.STALIGN = 1;
    d.STDX = 20;
    d.STDY = -150;
    NEXTCHAR();
  }

  if (ACTCHAR == '[') {
    // A chord: every pass takes exactly one character as a head, so a space
    // or any other character inside the brackets is a head too.
    NEXTCHAR();
    while (ACTCHAR != ']' && NEXTLINE_LENGTH() > 0) {
      READGUITARCHORD();
      if (ACTNOTEARRAY.COUNT >= 8) fail("chord with more than 8 notes");
      VNL = READHEADANDLENGTH(ACTNOTEARRAY.COUNT++);
    }
    NEXTCHAR();  // the "]", or nothing at the end of the line
  } else {
    SKIPSPACE();
    if (ACTCHAR == 'z') {
      VREST = true;
      NEXTCHAR();
      VNL = READNOTEDURATION();
    } else {
      ACTNOTEARRAY.COUNT = 1;
      VNL = READHEADANDLENGTH(0);
    }
  }

  // A tie may stand before or after the broken-rhythm marks.
  // (Called only where a "-" is current; the test stays in line.)
  auto tie = [this] {
    NEXTCHAR();
    SCORE.ADDDRAWOBJECT(T_SLUROBJ);
    SCORE.PACTDRAWOBJECT->NNOTES = 1;
  };
  if (ACTCHAR == '-') tie();

  // Broken rhythm: this element's own marks win over completing the previous
  // element's pair.
  if (ACTCHAR == '<' || ACTCHAR == '>') {
    ACTBR = 0;
    while (ACTCHAR == '>') {
      ACTBR = checked_int16(ACTBR + 1, "broken rhythm");
      NEXTCHAR();
    }
    while (ACTCHAR == '<') {
      ACTBR = checked_int16(ACTBR - 1, "broken rhythm");
      NEXTCHAR();
    }
    ACTBRACTIVE = true;
  } else if (ACTBRACTIVE) {
    ACTBRACTIVE = false;
    ACTBR = checked_int16(-static_cast<int32_t>(ACTBR), "broken rhythm");
  } else {
    ACTBR = 0;
  }
  {
    const int32_t v = VNL;
    int32_t scaled;
    switch (ACTBR) {
      case -3: scaled = v / 8; break;
      case -2: scaled = v / 4; break;
      case -1: scaled = v / 2; break;
      case 1: scaled = v / 2 + v; break;
      case 2: scaled = v / 2 + v + v / 4; break;
      case 3: scaled = v / 2 + v + v / 4 + v / 8; break;
      default: scaled = v; break;
    }
    VNL = checked_int16(scaled, "note length");
  }

  if (ACTCHAR == '-') tie();

  if (VREST) {
    SCORE.ADDREST(VNL);
  } else if (!ACTNOTEERROR) {
    SCORE.ADDCHORD(ACTNOTEARRAY, VNL, ACTISGRACENOTE);
    SCORE.PACTNOTEOBJECT->ARTICULATION = ACTARTICULATION;
  }
  // From here on PACTNOTEOBJECT is the object just appended or, for a failed
  // element, the last object of the voice.
  SCORE.APPLYDRAWOBJECTS(SCORE.PACTNOTEOBJECT);
  int16_t tuplet = 0;
  if (ACTTUPCOUNT > 0) {
    tuplet = ACTTUPLET;
    --ACTTUPCOUNT;
  }
  if (SCORE.PACTNOTEOBJECT != nullptr) SCORE.PACTNOTEOBJECT->TUPLET = tuplet;
  ADDBARDIST(VNL, ACTISGRACENOTE);
}

void ABC_Parser::READ_ELEMENT() {
  // A bar reset: the bar length starts from 0 and the accidentals are forgotten.
  auto bar_reset = [this] {
    ACTBARDIST = 0;
    ACTACCIDENTAL.INIT();
  };
  // A grace brace makes a chord just before it start a beam group.
  auto beam_last_chord = [this] {
    if (SCORE.PACTNOTEOBJECT != nullptr && SCORE.PACTNOTEOBJECT->NOTETYP == NO_CHORD)
      SCORE.PACTNOTEOBJECT->BEAMMODE = 2;
  };
  auto ending = [this] {
    SCORE.ADDDRAWOBJECT(T_VOLTAOBJ);
    PDRAWOBJECT d = SCORE.PACTDRAWOBJECT;
    d->VOLTANUMBER = READDIGIT();
  };

  // The tests are tried in a fixed order and the first that matches decides;
  // they are grouped here by the first character.
  switch (ACTCHAR) {
    case '\\':  // the next music line continues this system; this line goes on
      ACTNOLINEBREAK = true;
      NEXTCHAR();
      return;
    case '!':
    case '+':
    case ' ':
    case ')':  // a slur's end needs nothing: its length was fixed when it opened
      NEXTCHAR();
      return;
    case '%':
      CLEARLINE();
      return;
    case '{':
      ACTISGRACENOTE = true;
      NEXTCHAR();
      beam_last_chord();
      return;
    case '}':
      ACTISGRACENOTE = false;
      NEXTCHAR();
      beam_last_chord();
      return;
    case '"':
      READGUITARCHORD();
      return;
    case '[':
      if (ACTCHAR2() == 'K' || ACTCHAR2() == 'L' || ACTCHAR2() == 'M' || ACTCHAR2() == 'Q' || ACTCHAR2() == 'V') {
        // An inline field; its value is in force at once.
        NEXTCHAR();
        switch (ACTCHAR) {
          case 'M': ACTMETER.READ(*this); break;
          case 'L': ACTNOTELENGTH.READ(*this); break;
          case 'K':
            READKEY(true);  // a "]" ends the value
            ACTNEWKEY = true;
            break;
          case 'Q': ACTTEMPO.READ(*this); break;
          default: break;  // "V": nothing is read
        }
        while (ACTCHAR != ']' && NEXTLINE_LENGTH() > 0) NEXTCHAR();
        NEXTCHAR();
        return;
      }
      if (ACTCHAR2() >= '1' && ACTCHAR2() <= '9') {  // "[1": an ending without a bar line
        NEXTCHAR();
        ending();
        return;
      }
      if (ACTCHAR2() == '|') {
        SCORE.ADDBAR(BAR_DOUBLE);
        SKIPCHAR(2);
        bar_reset();
        return;
      }
      break;  // a chord
    case '(':
      if (ACTCHAR2() >= '2' && ACTCHAR2() <= '9') {
        // A tuplet "(p:q:r"; only p counts.
        NEXTCHAR();
        int16_t T1 = READDIGIT();
        if (ACTCHAR == ':') {
          NEXTCHAR();
          READDIGIT();  // q
          if (ACTCHAR == ':') {
            NEXTCHAR();
            READDIGIT();  // r
          }
        }
        SCORE.ADDDRAWOBJECT(T_BRACKETOBJ);
        SCORE.PACTDRAWOBJECT->BNUMBER = T1;
        const int16_t p = static_cast<int16_t>(T1 % 16);
        ACTTUPCOUNT = p;
        ACTTUPLET = (T1 == 3 || T1 == 6 || T1 == 12) ? p : static_cast<int16_t>(p + 16);
        return;
      } else {
        // A slur: count the note letters ahead, without moving the cursor.
        // Quoted text is skipped, a ")" ends the count only after two letters,
        // and the last character of the line is not looked at.
        NEXTCHAR();
        const std::string_view line = NEXTLINE();  // position I is line[I - 1]
        const int L = static_cast<int>(line.size());
        int N = 0;
        int I = 1;
        while (I < L && !(line[I - 1] == ')' && N >= 2)) {
          if (line[I - 1] == '"') {
            do {
              ++I;
            } while (I < L && line[I - 1] != '"');
          }
          if (is_note_letter(line[I - 1])) ++N;
          ++I;
        }
        SCORE.ADDDRAWOBJECT(T_SLUROBJ);
        SCORE.PACTDRAWOBJECT->NNOTES = checked_int16(N - 1, "slur length");
        return;
      }
    case '|':
      if (ACTCHAR2() >= '1' && ACTCHAR2() <= '9') {  // "|1": an ending only, no bar object
        NEXTCHAR();
        ending();
        return;
      }
      if (ACTCHAR2() == ':') {
        SCORE.ADDBAR(BAR_REPSTART);
        SKIPCHAR(2);
        bar_reset();
        return;
      }
      if (ACTCHAR2() == ']') {
        SCORE.ADDBAR(BAR_END);
        SKIPCHAR(2);
        bar_reset();
        return;
      }
      // A plain bar line only marks an incomplete bar; it always ends the bar.
      NEXTCHAR();
      if (ACTCHAR == '|') {
        SCORE.ADDBAR(BAR_DOUBLE);
        NEXTCHAR();
      } else if (SETBAR()) {
        SCORE.ADDBAR(BAR_SINGLE);
      }
      bar_reset();
      return;
    case ':':
      if (ACTCHAR2() == '|' && ACTCHAR3() >= '1' && ACTCHAR3() <= '9') {  // ":|2"
        SCORE.ADDBAR(BAR_REPEND);
        SKIPCHAR(2);
        bar_reset();
        ending();
        return;
      }
      if (ACTCHAR2() == ':') {
        SCORE.ADDBAR(BAR_REPENDSTART);
        SKIPCHAR(2);
        bar_reset();
        return;
      }
      if (ACTCHAR2() == '|') {
        SCORE.ADDBAR(BAR_REPEND);
        SKIPCHAR(2);
        bar_reset();
        return;
      }
      break;  // a lone ":" is a failed note element
    default:
      if (ACTCHAR >= 'H' && ACTCHAR <= 'Z') {  // capitals that are no note letters are skipped
        NEXTCHAR();
        return;
      }
      break;
  }
  READ_NOTEELEMENT();
}

}  // namespace brevane
