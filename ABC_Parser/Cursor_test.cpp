#include <gtest/gtest.h>

#include "ABC_Parser/ReaderFixture.h"

namespace brevane {
namespace {

struct LineCase {
  const char* name;
  std::string input;
  std::string lines;
};

TEST(Cursor, LineModel) {
  const LineCase cases[] = {
      {"LF ends a line", "ab\ncd\n", "ab/cd"},
      {"CR LF reads as LF", "ab\r\ncd\r\n", "ab/cd"},
      {"CR dropped anywhere", "a\rb\n\r\n", "ab/"},
      {"last line without LF", "x\nabc|]", "x/abc|]"},
      {"empty lines", "\n\na", "//a"},
      {"Ctrl-Z ends the input", std::string("ab\ncd\x1a" "ef\ngh\n"), "ab/cd"},
      {"Ctrl-Z at a line start", std::string("ab\n\x1a" "cd\n"), "ab"},
      {"bytes pass undecoded", std::string("\xef\xbb\xbfT:\xc3\xa9\n"), "\xef\xbb\xbfT:\xc3\xa9"},
  };
  for (const LineCase& c : cases) {
    Reader r(c.input);
    std::string got;
    bool first = true;
    while (!r.p.EOF_F()) {
      r.p.SKIPLINE();
      if (!first) got += '/';
      first = false;
      got += std::string(r.p.NEXTLINE());
    }
    EXPECT_EQ(got, c.lines) << c.name;
    r.p.SKIPLINE();  // past the end: an empty line
    EXPECT_EQ(r.p.ACTCHAR, '\n') << c.name;
    EXPECT_EQ(r.p.NEXTLINE_LENGTH(), 0) << c.name;
  }
}

TEST(Cursor, EmptyAndCrOnlyLinesLookLikeNothing) {
  Reader r("X:1\n\r\n");
  r.p.SKIPLINE();
  r.p.SKIPLINE();
  EXPECT_EQ(r.p.ACTCHAR, '\n');
  EXPECT_EQ(r.p.ACTCHAR2(), 0);
  EXPECT_TRUE(r.p.EOF_F());
}

TEST(Cursor, LongLinesAreCutAt255) {
  Reader r(std::string(300, 'x') + "\nnext\n");
  r.p.SKIPLINE();
  EXPECT_EQ(r.p.NEXTLINE(), std::string(255, 'x'));
  r.p.SKIPLINE();
  EXPECT_EQ(r.p.NEXTLINE(), "next");
}

TEST(Cursor, LinesAcrossInputBlocks) {
  // Lines that straddle the 64 KiB blocks of the input read whole.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Reader r(text);
  for (int i = 0; i < 20000; ++i) {
    r.p.SKIPLINE();
    ASSERT_EQ(r.p.NEXTLINE(), "line " + std::to_string(i));
  }
  EXPECT_TRUE(r.p.EOF_F());
  EXPECT_EQ(r.p.line_number(), 20000);
}

TEST(Cursor, ReadDigit) {
  struct {
    const char* line;
    int value;
    char after;
  } cases[] = {{"  42x", 42, 'x'}, {"x", 0, 'x'}, {"007", 7, '\n'}, {"32767", 32767, '\n'}, {"-5", 0, '-'}, {"  ", 0, '\n'}};
  for (const auto& c : cases) {
    Reader r(c.line);
    r.p.SKIPLINE();
    EXPECT_EQ(r.p.READDIGIT(), c.value) << c.line;
    EXPECT_EQ(r.p.ACTCHAR, c.after) << c.line;
  }
}

TEST(Cursor, ReadDigitAbortsAbove32767WithThePosition) {
  Reader r("ab\nL: 1/400000 x\n");
  r.p.SKIPLINE();
  r.p.SKIPLINE();
  r.p.SKIPCHAR(5);
  try {
    r.p.READDIGIT();
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "number 400000 does not fit in 16 bits");
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.column(), 6);
  }
  Reader r2("32768");
  r2.p.SKIPLINE();
  EXPECT_THROW(r2.p.READDIGIT(), ConversionError);
}

TEST(Cursor, SkipSpaceStopsAtTabAndSkipCharTakesTheMagnitude) {
  Reader r("  \tabcd");
  r.p.SKIPLINE();
  r.p.SKIPSPACE();
  EXPECT_EQ(r.p.ACTCHAR, '\t');
  r.p.SKIPCHAR(-2);
  EXPECT_EQ(r.p.ACTCHAR, 'b');
  EXPECT_THROW(r.p.SKIPCHAR(INT16_MIN), ConversionError);
}

TEST(Cursor, DebugEcho) {
  {
    Reader r("ab\ncd\n", true);
    r.p.SKIPLINE();
    r.p.NEXTCHAR();
    r.p.SKIPLINE();
    EXPECT_EQ(r.echo(), "\nab\nc");
  }
  {
    Reader r("abc\nde\n", true);
    r.p.SKIPLINE();
    r.p.SKIPLINE();
    EXPECT_EQ(r.echo(), "\nabc\nd");
  }
  {
    Reader r("abc\n\nde\n", true);
    r.p.SKIPLINE();
    r.p.SKIPLINE();
    r.p.SKIPLINE();
    EXPECT_EQ(r.echo(), "\nabc\n\nd");
  }
  {
    // Walking off the end of the line writes nothing more; a comment's rest is
    // never written.
    Reader r("ab%cd\nx\n", true);
    r.p.SKIPLINE();
    r.p.NEXTCHAR();
    r.p.NEXTCHAR();
    r.p.CLEARLINE();
    r.p.SKIPLINE();
    r.p.NEXTCHAR();
    r.p.NEXTCHAR();
    r.p.SKIPLINE();
    EXPECT_EQ(r.echo(), "\nab%\nx\n");
  }
}

}  // namespace
}  // namespace brevane
