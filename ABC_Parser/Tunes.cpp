// The tune and file loops: the file header, the tunes with their header
// fields, and the music lines, each of which opens a new system or continues
// the previous one.
#include "ABC_Parser.h"

namespace brevane {

namespace {

// A line holding nothing but blanks, tabs and control characters ends a tune.
bool is_blank_line(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// Joins a line onto a collected text, the lines separated by CR LF.
void append_line(std::string& text, std::string_view line) {
  if (!text.empty()) append_short(text, "\r\n");
  append_short(text, line);
}

}  // namespace

void ABC_Parser::PARSE_ABCMUSIC() {
  try {
    ACTGLOBALMETER.INIT();
    ACTGLOBALTEMPO.INIT();
    ACTGLOBALNOTELENGTH.INIT();
    SKIPLINE();

    auto tune_start = [this] { return (ACTCHAR == 'X' || ACTCHAR == 'T') && ACTCHAR2() == ':'; };

    // The file header: its L, Q and M lines become the file-level defaults.
    // The last line of the input is not interpreted here.
    while (!tune_start() && !EOF_F()) {
      if (ACTCHAR2() == ':') {
        if (ACTCHAR == 'L')
          ACTGLOBALNOTELENGTH.READ(*this);
        else if (ACTCHAR == 'Q')
          ACTGLOBALTEMPO.READ(*this);
        else if (ACTCHAR == 'M')
          ACTGLOBALMETER.READ(*this);
      }
      SKIPLINE();
    }

    // The tunes; whatever stands between them is ignored.  A tune start on
    // the last line of the input is not read.
    while (!EOF_F()) {
      if (tune_start())
        READ_TUNE();
      else
        SKIPLINE();
    }
  } catch (ConversionError& e) {
    if (!e.has_position()) e.set_position(line_number(), column_number());
    throw;
  }
}

void ABC_Parser::READ_TUNE() {
  ACTACCIDENTAL.INIT();
  ACTTEMPO.INITGLOBAL(ACTGLOBALTEMPO);
  ACTNOTELENGTH.INITGLOBAL(ACTGLOBALNOTELENGTH);
  ACTMETER.INITGLOBAL(ACTGLOBALMETER);
  ACTNEWTUNE = true;
  ACT_X.clear();
  ACT_T.clear();
  ACT_COMMENT.clear();
  ACTBARDIST = 0;
  // Nothing has set a unit note length: take the one the meter in force
  // would give, as a tune's own M line does (an eighth for 4/4).  The flag
  // stays clear, so the tune's M lines still decide it.
  if (ACTNOTELENGTH.LEN == 0 && !ACTNOTELENGTH.CHANGED) ACTNOTELENGTH.GETFROMMETER(*this);

  // Every branch ends with the cursor at the start of a line.
  while (!is_blank_line(NEXTLINE())) {
    if (ACTCHAR == '%' || ACTCHAR == '/') {  // a comment line
      SKIPLINE();
    } else if (ACTCHAR >= 'A' && ACTCHAR <= 'Z' && ACTCHAR2() == ':') {  // a field line
      switch (ACTCHAR) {
        case 'X':
          append_line(ACT_X, NEXTLINE());
          if (!SCORE.DEBUGMODE) {
            CONSOLE.put('\n');  // an empty line first
            CONSOLE.line(NEXTLINE());
          }
          SKIPLINE();
          break;
        case 'T':
          NEXTCHAR();
          NEXTCHAR();
          if (!ACT_T.empty()) append_short(ACT_T, "  -  ");
          append_short(ACT_T, NEXTLINE());
          if (!SCORE.DEBUGMODE) {
            CONSOLE.write("Title: ");
            CONSOLE.line(NEXTLINE());
          }
          SKIPLINE();
          break;
        case 'M':
          ACTMETER.READ(*this);
          ACTNOTELENGTH.GETFROMMETER(*this);
          SKIPLINE();
          break;
        case 'L':
          ACTNOTELENGTH.READ(*this);
          SKIPLINE();
          break;
        case 'K':
          READKEY();
          ACTNEWKEY = true;
          SKIPLINE();
          break;
        case 'Q':
          ACTTEMPO.READ(*this);
          SKIPLINE();
          break;
        case 'P':
        case 'V':
          SKIPLINE();
          break;
        case 'B':
        case 'C':
        case 'N':
        case 'O':
        case 'R':
        case 'Z':
          // A comment field, with the lines after it that have no colon in
          // their second column.
          append_line(ACT_COMMENT, NEXTLINE());
          SKIPLINE();
          while (NEXTLINE_LENGTH() > 0 && ACTCHAR2() != ':') {
            append_line(ACT_COMMENT, NEXTLINE());
            SKIPLINE();
          }
          break;
        default:
          // Any other field is skipped, with its continuation lines.
          SKIPLINE();
          while (NEXTLINE_LENGTH() > 0 && ACTCHAR2() != ':') SKIPLINE();
          break;
      }
    } else {  // a music line
      if (ACTNOLINEBREAK) {
        // The line continues the system; a change of key or meter is shown
        // behind a double bar, with no clef.
        ACTNOLINEBREAK = false;
        if (ACTNEWKEY || ACTMETER.CHANGED) SCORE.ADDBAR(BAR_DOUBLE);
        if (ACTNEWKEY) {
          SCORE.ADDKEY(ACTKEY);
          ACTNEWKEY = false;
        }
        if (ACTMETER.CHANGED) {
          SCORE.ADDMETER(ACTMETER.MULT, ACTMETER.QUOT, ACTMETER.ALLABREVE);
          ACTMETER.CHANGED = false;
        }
      } else {
        SCORE.ADDSYSTEM();
        if (ACTNEWTUNE) {
          SCORE.ADDSTAVE(12);
          ACTNEWTUNE = false;
          // A Q field of the tune header does not outlive the first music line.
          ACTTEMPO.INITGLOBAL(ACTGLOBALTEMPO);
        }
        SCORE.ADDCLEF(ACTCLEF);
        if (ACTKEY != 7) SCORE.ADDKEY(ACTKEY);
        ACTNEWKEY = false;
        if (ACTMETER.CHANGED) {
          SCORE.ADDMETER(ACTMETER.MULT, ACTMETER.QUOT, ACTMETER.ALLABREVE);
          ACTMETER.CHANGED = false;
        }
      }

      // The header texts wait for the next rest or chord.
      auto header_text = [this](std::string& text, TFONT font, int16_t align, int16_t dx, int16_t dy) {
        if (text.empty()) return;
        SCORE.ADDDRAWOBJECT(T_SIMPLETEXTOBJ);
        TDRAWOBJECT& d = *SCORE.PACTDRAWOBJECT;
        d.STSTRING = text;
        d.STFONTINDEX = font;
        d.STALIGN = align;
        d.STDX = dx;
        d.STDY = dy;
        text.clear();
      };
      header_text(ACT_X, TIMES_10, 0, -300, -150);
      header_text(ACT_T, ARIAL_12, 1, 1100, -450);
      header_text(ACT_COMMENT, ARIAL_06, 1, 1100, -380);

      SCORE.PACTSTAVE->MULT = ACTMETER.MULT;
      SCORE.PACTSTAVE->QUOT = ACTMETER.QUOT;
      SCORE.PACTSTAVE->ALLABREVE = ACTMETER.ALLABREVE;

      while (NEXTLINE_LENGTH() > 0) READ_ELEMENT();

      SCORE.PACTSYSTEM->TEMPO = ABSOLUTETEMPO();
      if (ACTMETER.QUOT == 8 && ACTMETER.MULT == 6) SCORE.PACTSYSTEM->BEAMMODE = 3;
      SKIPLINE();
    }
  }
}

}  // namespace brevane
