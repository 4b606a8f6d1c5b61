#include <gtest/gtest.h>

#include <random>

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
      {"CR CR LF reads as LF", "ab\r\r\ncd\r\r\r\n", "ab/cd"},
      {"a lone CR ends a line", "a\rb\n\r\n", "a/b/"},
      {"CR-only line ends, an empty line between", "ab\rcd\r\ref\r", "ab/cd//ef"},
      {"CRs before the end of the input end empty lines", "ab\r\r\r", "ab//"},
      {"CRs before a Ctrl-Z", std::string("ab\r\r\x1a" "cd\n"), "ab/"},
      {"last line without LF", "x\nabc|]", "x/abc|]"},
      {"empty lines", "\n\na", "//a"},
      {"Ctrl-Z ends the input", std::string("ab\ncd\x1a" "ef\ngh\n"), "ab/cd"},
      {"Ctrl-Z at a line start", std::string("ab\n\x1a" "cd\n"), "ab"},
      // the byte order mark is passed over; the bytes after it are not decoded
      {"UTF-8 byte order mark", std::string("\xef\xbb\xbfT:\xc3\xa9\n"), "T:\xc3\xa9"},
  };
  for (const LineCase& c : cases) {
    Reader r(c.input);
    std::string got;
    bool first = true;
    while (!r.p.cursor().at_end()) {
      r.p.cursor().next_line();
      if (!first) got += '/';
      first = false;
      got += std::string(r.p.cursor().rest_of_line());
    }
    EXPECT_EQ(got, c.lines) << c.name;
    r.p.cursor().next_line();  // past the end: an empty line
    EXPECT_EQ(r.p.cursor().current(), '\n') << c.name;
    EXPECT_EQ(r.p.cursor().rest_length(), 0) << c.name;
  }
}

TEST(Cursor, EmptyAndCrOnlyLinesLookLikeNothing) {
  Reader r("X:1\n\r\n");
  r.p.cursor().next_line();
  r.p.cursor().next_line();
  EXPECT_EQ(r.p.cursor().current(), '\n');
  EXPECT_EQ(r.p.cursor().peek(), 0);
  EXPECT_TRUE(r.p.cursor().at_end());
}

TEST(Cursor, LongLinesAreCutAt255AndTheFirstIsTold) {
  const std::string text = "a\n" + std::string(255, 'y') + "\n" + std::string(300, 'x') + "\rnext\n" +
                           std::string(256, 'z') + "\n";
  MemorySource source(text);
  Warnings warnings;
  Cursor c;
  c.open(source, nullptr, &warnings);
  c.next_line();
  c.next_line();
  EXPECT_EQ(c.rest_of_line(), std::string(255, 'y'));
  EXPECT_TRUE(warnings.all().empty()) << "255 bytes fit";
  c.next_line();
  EXPECT_EQ(c.rest_of_line(), std::string(255, 'x'));
  c.next_line();
  EXPECT_EQ(c.rest_of_line(), "next");
  c.next_line();
  EXPECT_EQ(c.rest_of_line(), std::string(255, 'z'));
  ASSERT_EQ(warnings.all().size(), 1u) << "once per conversion";
  const Warning& w = warnings.all()[0];
  EXPECT_EQ(w.kind, WarningKind::LongLine);
  EXPECT_EQ(w.reason, "line longer than 255 bytes; the rest is ignored");
  EXPECT_EQ(w.line, 3);
  EXPECT_EQ(w.column, 256);
}

TEST(Cursor, LongRunsOfCarriageReturns) {
  // A million lone CRs are a million empty lines, and as many before an LF
  // are one line end; either way in one pass over them.
  const std::string crs(1000000, '\r');
  for (const bool then_lf : {false, true}) {
    const std::string text = "a" + crs + (then_lf ? "\n" : "") + "b\n";
    MemorySource source(text);
    Cursor c;
    c.open(source, nullptr);
    int lines = 0;
    std::string last;
    while (!c.at_end()) {
      c.next_line();
      ++lines;
      last = std::string(c.rest_of_line());
    }
    EXPECT_EQ(lines, then_lf ? 2 : 1000001) << then_lf;
    EXPECT_EQ(last, "b");
    EXPECT_EQ(c.line_number(), lines);
  }
}

TEST(Cursor, LinesAcrossInputBlocks) {
  // Lines that straddle the 64 KiB blocks of the input read whole.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Reader r(text);
  for (int i = 0; i < 20000; ++i) {
    r.p.cursor().next_line();
    ASSERT_EQ(r.p.cursor().rest_of_line(), "line " + std::to_string(i));
  }
  EXPECT_TRUE(r.p.cursor().at_end());
  EXPECT_EQ(r.p.cursor().line_number(), 20000);
}

// The lines as the line model says, one byte at a time: LF ends a line, so
// does a CR, unless only CRs stand between it and the next LF; Ctrl-Z ends
// the input, a line keeps its first 255 bytes.
std::vector<std::string> model_lines(const std::string& in) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  if (in.empty() || in[0] == 26) return lines;
  for (;;) {
    line.clear();
    bool ended = false;
    for (; i < in.size(); ++i) {
      const char c = in[i];
      if (c == '\r') {
        size_t j = i;
        while (j < in.size() && in[j] == '\r') ++j;
        i = j < in.size() && in[j] == '\n' ? j + 1 : i + 1;
        ended = true;
        break;
      }
      if (c == '\n') {
        ++i;
        ended = true;
        break;
      }
      if (c == 26) break;
      if (line.size() < 255) line += c;
    }
    lines.push_back(line);
    if (!ended || i >= in.size() || in[i] == 26) return lines;
  }
}

TEST(Cursor, LinesOfEveryShapeMatchTheLineModel) {
  // Random texts of LF, CR, Ctrl-Z and ordinary bytes (0 among them), with
  // lines of every length up to beyond the cut, read whole from memory and in
  // small pieces.
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '|', ' ', '\0', '\xff', '\r', '\n', 26};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 6);
    for (int l = 0; l < lines; ++l) {
      const int len = static_cast<int>(rng() % (round % 4 == 0 ? 300 : 40));
      for (int k = 0; k < len; ++k) {
        const unsigned pick = rng() % 100;
        text += pick < 90 ? alphabet[pick % 6] : pick < 96 ? '\r' : pick < 99 ? '\n' : static_cast<char>(26);
      }
      if (rng() % 5 != 0) text += '\n';
    }
    const std::vector<std::string> want = model_lines(text);
    for (int whole = 0; whole < 2; ++whole) {
      ScoreData score;
      MemorySink console;
      MemorySource memory(text);
      PieceSource pieces(text, static_cast<unsigned>(round));
      Warnings warnings;
      AbcReader reader(score, console, ConversionOptions{}, warnings);
      ReaderTestAccess p(reader);
      reader.open(whole ? static_cast<ByteSource&>(memory) : static_cast<ByteSource&>(pieces));
      std::vector<std::string> got;
      while (!p.cursor().at_end()) {
        p.cursor().next_line();
        got.emplace_back(p.cursor().rest_of_line());
      }
      ASSERT_EQ(got, want) << "round " << round << (whole ? " whole" : " in pieces");
      EXPECT_EQ(p.cursor().line_number(), static_cast<int>(want.size())) << "round " << round;
    }
  }
}

TEST(Cursor, ControlBytesInLinesReadInSixteenByteSteps) {
  // Tabs and the other control bytes below Ctrl-Z stay in their lines, before
  // a line break in the same sixteen bytes, in the next sixteen, or with
  // none; each line is followed by enough bytes that it is read in steps of
  // sixteen.
  const std::string lines[] = {
      "a\tb\n",
      std::string("\x01\x19\x1b\x1f\0x\r\n", 8),
      std::string(16, '\t') + "\n",
      std::string(15, '\t') + "\t\x02" + std::string(14, '\x18') + "|\n",
      "x\ty\rz\n",
      "\t\r\r\n",
      std::string("\t\x1a") + "after\n",
  };
  const std::string filler = std::string(300, 'f') + "\n";
  std::string text;
  for (const std::string& line : lines) text += line + filler;
  const std::vector<std::string> want = model_lines(text);
  Reader r(text);
  std::vector<std::string> got;
  while (!r.p.cursor().at_end()) {
    r.p.cursor().next_line();
    got.emplace_back(r.p.cursor().rest_of_line());
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.size(), 14u) << "the Ctrl-Z in the last line ends the input";
}

TEST(Cursor, AdvanceToAndSkipEchoWhatSingleStepsEcho) {
  const std::string line = "abcdefghij";
  for (int from = 0; from <= 10; ++from) {
    for (int to = from; to <= 12; ++to) {
      Reader steps(line + "\n", true);
      Reader jump(line + "\n", true);
      Reader skipped(line + "\n", true);  // skip() by the distance, as a negative count
      steps.p.cursor().next_line();
      jump.p.cursor().next_line();
      skipped.p.cursor().next_line();
      for (int i = 0; i < from; ++i) {
        steps.p.cursor().advance();
        jump.p.cursor().advance();
        skipped.p.cursor().advance();
      }
      for (int i = from; i < to; ++i) steps.p.cursor().advance();
      jump.p.cursor().advance_to(to);
      skipped.p.cursor().skip(static_cast<int16_t>(from - to));
      for (Reader* r : {&jump, &skipped}) {
        EXPECT_EQ(r->echo(), steps.echo()) << from << " to " << to;
        EXPECT_EQ(r->p.cursor().current(), steps.p.cursor().current()) << from << " to " << to;
        EXPECT_EQ(r->p.cursor().column(), steps.p.cursor().column()) << from << " to " << to;
      }
    }
  }
}

TEST(Cursor, ReadNumber) {
  // In debug mode every character made current on the way is echoed.
  struct {
    const char* line;
    int value;
    char after;
    const char* echo;
  } cases[] = {{"  42x", 42, 'x', "\n  42x"}, {"x", 0, 'x', "\nx"},          {"007", 7, '\n', "\n007"},
               {"32767", 32767, '\n', "\n32767"}, {"-5", 0, '-', "\n-"}, {"  ", 0, '\n', "\n  "}};
  for (const auto& c : cases) {
    Reader r(c.line, true);
    r.p.cursor().next_line();
    EXPECT_EQ(r.p.cursor().read_number(), c.value) << c.line;
    EXPECT_EQ(r.p.cursor().current(), c.after) << c.line;
    EXPECT_EQ(r.echo(), c.echo) << c.line;
  }
}

TEST(Cursor, ReadNumberFailsAbove32767WithThePosition) {
  Reader r("ab\nL: 1/400000 x\n", true);
  r.p.cursor().next_line();
  r.p.cursor().next_line();
  r.p.cursor().skip(5);
  try {
    r.p.cursor().read_number();
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "number 400000 does not fit in 16 bits");
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.column(), 6);
  }
  EXPECT_EQ(r.echo(), "\nab\nL: 1/40000") << "echoed up to the digit too many";
  Reader r2("32768");
  r2.p.cursor().next_line();
  EXPECT_THROW(r2.p.cursor().read_number(), ConversionError);
}

TEST(Cursor, SkipSpaceStopsAtTabAndSkipCharTakesTheMagnitude) {
  Reader r("  \tabcd");
  r.p.cursor().next_line();
  r.p.cursor().skip_spaces();
  EXPECT_EQ(r.p.cursor().current(), '\t');
  r.p.cursor().skip(-2);
  EXPECT_EQ(r.p.cursor().current(), 'b');
  EXPECT_THROW(r.p.cursor().skip(INT16_MIN), ConversionError);
}

TEST(Cursor, DebugEcho) {
  {
    Reader r("ab\ncd\n", true);
    r.p.cursor().next_line();
    r.p.cursor().advance();
    r.p.cursor().next_line();
    EXPECT_EQ(r.echo(), "\nab\nc");
  }
  {
    Reader r("abc\nde\n", true);
    r.p.cursor().next_line();
    r.p.cursor().next_line();
    EXPECT_EQ(r.echo(), "\nabc\nd");
  }
  {
    Reader r("abc\n\nde\n", true);
    r.p.cursor().next_line();
    r.p.cursor().next_line();
    r.p.cursor().next_line();
    EXPECT_EQ(r.echo(), "\nabc\n\nd");
  }
  {
    // Walking off the end of the line writes nothing more; a comment's rest is
    // never written.
    Reader r("ab%cd\nx\n", true);
    r.p.cursor().next_line();
    r.p.cursor().advance();
    r.p.cursor().advance();
    r.p.cursor().drop_rest_of_line();
    r.p.cursor().next_line();
    r.p.cursor().advance();
    r.p.cursor().advance();
    r.p.cursor().next_line();
    EXPECT_EQ(r.echo(), "\nab%\nx\n");
  }
}

}  // namespace
}  // namespace brevane
