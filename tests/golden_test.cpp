// Score files of small tunes, byte for byte.  Each expected file is written
// out by hand from the file layout: the fixed head (magic, creator and
// generator texts, layout and settings blocks with fonts 1 and 2), then the
// systems, each byte string commented with what it stands for.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "brevane/Conversion.h"
#include "tests/ProgramRun.h"

namespace brevane::testutil {
namespace {

// Bytes from hex pairs; blanks between them are ignored.
std::string hex(std::string_view h) {
  std::string out;
  int hi = -1;
  for (char c : h) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  EXPECT_EQ(hi, -1) << "odd number of hex digits";
  return out;
}

std::string to_hex(std::string_view b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

// Equal bytes, or a message naming the first offset where they differ.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  size_t from = i < 8 ? 0 : i - 8;
  return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size()
                                       << ", first difference at offset " << i << "\n  expected from " << from
                                       << ": " << to_hex(expected.substr(from, 24)) << "\n  actual   from " << from
                                       << ": " << to_hex(actual.substr(from, 24));
}

std::string times_new_roman_record(const char* size_bytes) {
  return hex(std::string("00") + size_bytes +
             "00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // height high half, width, escapement, orientation
             "90 01 00 00 00 00 00 00 03 02 00 02 00"     // weight 400, italic..strike-out, charset 0, precisions, family
             "0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E");  // "Times New Roman"
}

// Offsets 0 to 267: everything before the system count.
std::string file_head() {
  std::string h = hex(
      "63 61 70 33 2D 76 3A 61"                             // "cap3-v:a"
      "0C 42 72 65 76 61 6E 65 20 56 30 2E 31"              // "Brevane V0.1"
      "00"                                                  // empty string
      "20 47 65 6E 65 72 61 74 65 64 20 77 69 74 68 20"     // "Generated with "
      "42 72 65 76 61 6E 65 20 43 6F 6E 76 65 72 74 65 72"  // "Brevane Converter"
      "4B 10 01"
      // score layout
      "78 80 B4 00 04 00 01 00 02 00 03");
  h += times_new_roman_record("E0 2E");  // Font::Times12, font 1
  h += hex("03");
  for (const char* n : {"31", "32", "33"})
    h += hex(std::string("01 02 00 04 06 00 03 07 58 00 00 50 00  07 53 74 61 76 65 20") + n + "00 00 00 00");
  h += hex("00");
  // score settings
  h += hex("31 1D 94 37 00 00 00 00 02 00 01 00 10 00 00 02 07");
  h += times_new_roman_record("10 27");  // Font::Times10, font 2
  h += hex("01 FE D0 07 FE D0 07 FE D0 07 FE D0 07");
  return h;
}

const std::string kTail = hex("00 00 00 00");

// Text records of the tune headers.
std::string x_text(const char* number_byte) {  // "X:" + one digit, Font::Times10 (font 2) at (-300, -150), alignment 0
  return hex(std::string("03 00 00 00 3E 00 00 E0  80 D4 FE 80 6A FF  00  02  03 58 3A") + number_byte);
}

struct GoldenCase {
  const char* name;
  std::string abc;
  std::string console;  // what the reader prints
  std::string score;
};

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;

  cases.push_back({"no tune", "Just a line of text\nand another\n", "", file_head() + hex("00") + kTail});

  cases.push_back(
      {"one bar with a rest, a note and header texts",
       "X:1\nT:Hi\nL:1/4\nK:C\nz|c|]\n",
       "\nX:1\nTitle: Hi\n",
       file_head() + hex("01"                            // one system
                         "53 00 00 FF 02 78 00 00 12 01"  // beam mode 2, tempo 120, one staff
                         "56 04 03 00 0C 00 00 00 01"     // 4/4, top distance 12, one voice
                         "43 0A 01 01 00 00 05"           // font 1, five note objects
                         "02 00 00 58"                    // treble clef
                         "00 00 00 42 02") +              // quarter rest with two drawing objects
                         x_text("31") +
                         hex("03 00 00 00 3E 00 00 E0  80 4C 04 80 3E FE  01"  // title at (1100, -450), alignment 1
                             "00 E0 2E 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // Font::Arial12 becomes font 3
                             "90 01 00 00 00 00 00 00 03 02 00 02 00 05 41 72 69 61 6C"
                             "02 48 69"                  // "Hi"
                             "00"                        // end of the rest
                             "05 00 00 00"               // single bar line: the bar is not full
                             "01 00 00 02 00 01 00 10"   // quarter c, pitch 0, no alteration
                             "05 00 00 02") +            // end bar line
                         kTail});

  cases.push_back(
      {"repeat with endings, triplet, grace note, decoration, tie and key",
       "X:2\nM:6/8\nK:G\n|:\"D\"(3.d^cB {a}~G2-G|1A3:|2A3|]\n",
       "\nX:2\n",
       file_head() +
           hex("01"
               "53 00 00 FF 03 78 00 00 12 01"  // 6/8 gives beam mode 3
               "56 06 04 00 0C 00 00 00 01"     // staff meter 6/8
               "43 0A 01 01 00 00 0E"           // fourteen note objects
               "02 00 00 58"                    // clef
               "03 00 00 08"                    // key G, one sharp
               "04 00 00 06 04"                 // meter 6/8
               "05 00 00 04"                    // |: repeat start
               "01 00 00 63 03 03") +           // d: eighth, tuplet 3, three drawing objects
           x_text("32") +
           hex("03 00 00 00 3E 00 00 E0  14 9C  01  02  01 44"                 // annotation "D", font 2
               "0D 00 00 00 3E 00 02 E0 FB 80 6A FF 00 80 6A FF 00 01 00 03"  // triplet bracket
               "08 00 01  01 FD 10"             // staccato; pitch -3 in G
               "01 00 00 23 03 00 01 FC 18"     // ^c: triplet eighth, pitch -4, sharp
               "01 00 00 23 03 01 02 01 FB 10"  // B: triplet eighth, beam mode 2 from the brace after it
               "01 00 14 03 05 02 01 00 01 01 10"  // grace a, beam mode 2 from the closing brace
               "01 00 00 42 02"                 // G2 with two drawing objects
               "03 00 00 00 3E 00 00 E0  14 80 6A FF  01"  // "~" glyph at (20, -150)
               "00 E0 2E 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // Font::MusicSymbols12 becomes font 3
               "90 01 00 00 00 00 00 02 03 02 00 02 00 08 63 61 70 65 6C 6C 61 33"
               "01 77"                                                       // "w"
               "09 00 00 00 3E 00 01 E0 14 B0 28 A1 EC A1 00 B0 00 00 06 00 64"  // tie
               "00 01 F9 10"                    // pitch -7
               "01 00 00 03 00 01 F9 10"        // G eighth
               "01 00 01 42 01"                 // A3: dotted quarter with the first ending
               "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 11"
               "00 01 FA 10"
               "05 00 00 03"                    // :| repeat end
               "01 00 01 42 01"                 // A3 with the second ending
               "0C 00 00 00 3E 00 00 E0 CE 80 96 00 80 70 FF 00 01 22"
               "00 01 FA 10"
               "05 00 00 02") +                 // |]
           kTail});

  // Alterations against the key signature (=g in D major was read as F
  // sharp, ^f as G, ^f after =f as G), a key object 7 where C major follows
  // D major, an inline key's object where it stands, and neither lyrics nor
  // a decoration's name made into notes.
  cases.push_back(
      {"the notes the tune means",
       "X:1\nK:D\n=g^f=f^f|\nw:la la\nK:C\nc!fermata!d[K:G]=C|]\n",
       "\nX:1\n",
       file_head() + hex("02"
                         "53 00 00 FF 02 78 00 00 12 01"
                         "56 04 03 00 0C 00 00 00 01"
                         "43 0A 01 01 00 00 07"
                         "02 00 00 58"
                         "03 00 00 09"                    // key D
                         "01 00 00 43 01") +              // =g with the reference text
                         x_text("31") +
                         hex("00 01 03 10"                // pitch 3 from D, as the signature has it
                             "01 00 00 03 00 01 02 10"    // ^f: F sharp, as the signature has it
                             "01 00 00 03 00 01 02 08"    // =f: a semitone below the signature
                             "01 00 00 03 00 01 02 10"    // ^f: F sharp again
                             "05 00 00 00"                // single bar line
                             "53 00 00 FF 02 78 00 00 12 01"
                             "56 04 03 00 00 00 00 00 01"
                             "43 0A 01 01 00 00 07"
                             "02 00 00 58"
                             "03 00 00 07"                // C major after D major: key 7
                             "01 00 00 03 00 01 00 10"    // c
                             "01 00 00 03 00 01 01 10"    // d, the fermata passed over
                             "03 00 00 08"                // [K:G] where it stands
                             "01 00 00 03 00 01 F5 10"    // =C in G: C as the signature has it
                             "05 00 00 02") +
                         kTail});
  return cases;
}

TEST(Golden, HeadIsWhereTheLayoutPutsIt) {
  // The hand-written head itself: 268 bytes, the layout block from 58, the settings from 192.
  std::string h = file_head();
  ASSERT_EQ(h.size(), 268u);
  EXPECT_EQ(to_hex(h.substr(55, 4)), "4B 10 01 78 ");
  EXPECT_EQ(to_hex(h.substr(191, 2)), "00 31 ");
}

TEST(Golden, LibraryConversion) {
  for (const GoldenCase& c : golden_cases()) {
    MemorySink console;
    std::string score = convert_abc(c.abc, {}, console);
    EXPECT_TRUE(same_bytes(c.score, score)) << c.name;
    EXPECT_EQ(console.bytes(), c.console) << c.name;
  }
}

TEST(Golden, EmptyScoreHasItsFixedSize) {
  MemorySink console;
  std::string score = convert_abc("", {}, console);
  EXPECT_EQ(score.size(), 273u);
  EXPECT_TRUE(same_bytes(file_head() + hex("00 00 00 00 00"), score));
}

TEST(Golden, ProgramWritesTheSameFile) {
  for (const GoldenCase& c : golden_cases()) {
    TempDir d;
    d.write("tune.abc", c.abc);
    ProgramRun r = run_brevane({"tune.abc"}, "\n", d.path());
    EXPECT_EQ(r.out, kBanner + c.console + created_line("tune.cap") + kPause) << c.name;
    EXPECT_TRUE(same_bytes(c.score, d.read("tune.cap"))) << c.name;
    EXPECT_EQ(d.list(), (std::vector<std::string>{"tune.abc", "tune.cap"})) << c.name;
  }
}

}  // namespace
}  // namespace brevane::testutil
