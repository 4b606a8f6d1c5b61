#include "ABC_Parser/InputText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"

namespace brevane {
namespace {

struct Read {
  std::string text;
  bool utf8;
};

Read read_text(const std::string& input, bool pipe = false) {
  InputText t;
  MemorySource memory(input);
  PieceSource piped(input, 5, 7);  // a pipe: small pieces, and no going back
  t.open(pipe ? static_cast<ByteSource&>(piped) : memory);
  std::string text;
  std::string block(1 << 16, '\0');
  for (size_t n; (n = t.read(block.data(), block.size())) > 0;) text.append(block.data(), n);
  return {text, t.text_code().from_utf8};
}

// What the reader reads of each form of input, and whether its texts come
// from UTF-8: a byte order mark passed over, UTF-16 as UTF-8, anything that
// is not UTF-8 byte for byte; a pipe reads as a file does.
TEST(InputText, FormsOfTheInput) {
  const struct {
    const char* name;
    std::string input;
    std::string text;
    bool utf8;
  } cases[] = {
      {"ASCII", "X:1\nabc\n", "X:1\nabc\n", false},
      {"UTF-8", "T:Caf\xC3\xA9\n", "T:Caf\xC3\xA9\n", true},
      {"UTF-8 byte order mark", "\xEF\xBB\xBFX:1\n", "X:1\n", false},
      {"the mark and an accent", "\xEF\xBB\xBFT:\xC3\xA9\n", "T:\xC3\xA9\n", true},
      {"Latin-1", "T:Caf\xE9\n", "T:Caf\xE9\n", false},
      {"overlong", "T:\xC0\xAF\n", "T:\xC0\xAF\n", false},
      {"surrogate in UTF-8", "T:\xED\xA0\x80\n", "T:\xED\xA0\x80\n", false},
      {"beyond U+10FFFF", "T:\xF4\x90\x80\x80\n", "T:\xF4\x90\x80\x80\n", false},
      {"cut short at the end", "T:\xC3", "T:\xC3", false},
      {"what follows a Ctrl-Z is not looked at", "T:\xC3\xA9\x1A\xFF", "T:\xC3\xA9\x1A\xFF", true},
      {"UTF-16 little-endian", std::string("\xFF\xFEX\0:\0\xE9\0\n\0", 10), "X:\xC3\xA9\n", true},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0X\0:\x20\xAC", 8), "X:\xE2\x82\xAC", true},
      {"UTF-16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", true},
      {"UTF-16 unpaired surrogates", std::string("\xFF\xFE\x00\xDE" "a\0\x3D\xD8", 8), "\xEF\xBF\xBD" "a\xEF\xBF\xBD", true},
      {"UTF-16 odd last byte", std::string("\xFF\xFEX\0Y", 5), "X", false},
      {"UTF-16 with nothing", "\xFF\xFE", "", false},
  };
  for (const auto& c : cases) {
    for (bool pipe : {false, true}) {
      const Read r = read_text(c.input, pipe);
      EXPECT_EQ(r.text, c.text) << c.name << (pipe ? " (pipe)" : "");
      EXPECT_EQ(r.utf8, c.utf8) << c.name << (pipe ? " (pipe)" : "");
    }
  }
}

// A character beyond ASCII is seen wherever it stands among ASCII bytes
// (which are looked at many at a time): at every place of a long line, as
// the last bytes too.
TEST(InputText, BytesBeyondAsciiAnywhere) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {{"\xC3\xA9", true}, {"\xE9", false}, {"\xC3(", false}, {"\xE2\x82\xAC", true}};
  for (const auto& c : cases) {
    for (size_t before = 0; before <= 140; ++before) {
      for (const size_t after : {size_t{0}, size_t{1}, size_t{70}}) {
        const std::string input = std::string(before, 'a') + c.bytes + std::string(after, 'b');
        EXPECT_EQ(read_text(input).utf8, c.utf8) << c.bytes << " after " << before << ", before " << after;
      }
    }
  }
}

// The score's code page: each character Windows-1252 has as its byte, every
// other as "?"; a character cut short at the end is dropped; the 255-byte
// limit counts the bytes written.
TEST(InputText, TextsInTheScoresCodePage) {
  const TextCode utf8{true};
  EXPECT_EQ(utf8.text("Caf\xC3\xA9 \xE2\x80\x94 \xC3\x9C" "ber \xE6\x9B\xB2 \xE2\x82\xAC\xC5\xA0\xC2\x81\xF0\x9F\x98\x80"),
            "Caf\xE9 \x97 \xDC" "ber ? \x80\x8A??");
  EXPECT_EQ(utf8.text("ab\xC3"), "ab");
  EXPECT_EQ(utf8.text("ab\xE2\x80"), "ab");
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(utf8.text(accents), std::string(200, '\xE9'));  // 400 bytes of input, 200 written
  std::string s(250, 'x');
  utf8.append(s, accents);
  EXPECT_EQ(s, std::string(250, 'x') + std::string(5, '\xE9'));
  const TextCode bytes;
  EXPECT_EQ(bytes.text("Caf\xC3\xA9"), "Caf\xC3\xA9");
  for (uint32_t cp : {0x80u, 0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du, 0x9Fu, 0x100u, 0xFFFDu})
    EXPECT_EQ(windows_1252_of(cp), '?') << cp;
  EXPECT_EQ(windows_1252_of(0x20AC), '\x80');
  EXPECT_EQ(windows_1252_of(0x0178), '\x9F');
  EXPECT_EQ(windows_1252_of(0xFF), '\xFF');
}

// Through the reader: the titles, comments, reference and annotations of a
// UTF-8 tune book in the code page; the console as the input has it.
TEST(InputText, TheReaderWritesTextsInTheCodePage) {
  Reader r("X:1 \xC3\xA9\nT:Caf\xC3\xA9\nC:Dvo\xC5\x99\xC3\xA1k\nK:C\n\"\xC3\xA9t\xC3\xA9\"c\n");
  testutil::parse(r);
  EXPECT_EQ(testutil::score_text(r.score),
            "S120b2 T12 4/4: clef0 N0/32[\"X:1 \xE9\"/2,0,-300,-150 \"Caf\xE9\"/7,1,1100,-450 \"C:Dvo?\xE1k\"/4,1,1100,-380 "
            "\"\xE9t\xE9\"/2,1,20,-100]");
  EXPECT_EQ(r.echo(), "\nX:1 \xC3\xA9\nTitle: Caf\xC3\xA9\n");
}

}  // namespace
}  // namespace brevane
