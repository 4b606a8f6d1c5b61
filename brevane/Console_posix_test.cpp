// The POSIX console: output bytes pass unchanged, input lines end at LF and
// nothing beyond a line end is taken.
#include "brevane/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <unistd.h>

#include "ScoreData/ByteSink_testutil.h"

namespace brevane {
namespace {

TEST(ConsoleOutput, KeepsEveryByteInOrder) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string expected;
  {
    ConsoleOutput sink(::fileno(f));
    expected = write_mixture(sink);
  }  // the destructor flushes
  std::string got(expected.size() + 1, '\0');
  ASSERT_EQ(::pread(::fileno(f), got.data(), got.size(), 0), static_cast<ssize_t>(expected.size()));
  got.resize(expected.size());
  EXPECT_TRUE(got == expected);
  std::fclose(f);
}

// A pipe whose write end has been filled with `text` and closed.
class FilledPipe {
 public:
  explicit FilledPipe(const std::string& text, bool close_writer = true) {
    EXPECT_EQ(::pipe(fds_), 0);
    EXPECT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (close_writer) close_writer_end();
  }
  ~FilledPipe() {
    ::close(fds_[0]);
    close_writer_end();
  }
  void close_writer_end() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  int reader() const { return fds_[0]; }
  // What is still unread.
  std::string rest() {
    close_writer_end();
    std::string s;
    char c;
    while (::read(fds_[0], &c, 1) == 1) s += c;
    return s;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(ConsoleInput, LineEndsAtLineFeedAndKeepsEverythingElse) {
  FilledPipe p("  tune name.abc \r\nsecond\n");
  ConsoleInput in(p.reader());
  EXPECT_EQ(in.read_line(), "  tune name.abc \r");
  EXPECT_EQ(p.rest(), "second\n");  // nothing beyond the line end is taken
}

TEST(ConsoleInput, LongLineIsKeptWhole) {
  std::string name(1000, 'q');
  FilledPipe p(name + "\n");
  ConsoleInput in(p.reader());
  EXPECT_EQ(in.read_line(), name);
}

TEST(ConsoleInput, EndOfInput) {
  FilledPipe unterminated("last");
  ConsoleInput a(unterminated.reader());
  EXPECT_EQ(a.read_line(), "last");
  EXPECT_EQ(a.read_line(), "");

  FilledPipe empty("");
  ConsoleInput b(empty.reader());
  EXPECT_EQ(b.read_line(), "");
  b.skip_line();  // returns at once
}

TEST(ConsoleInput, SkipLineTakesExactlyOneLine) {
  FilledPipe p("ignored answer\nkept\n");
  ConsoleInput in(p.reader());
  in.skip_line();
  EXPECT_EQ(p.rest(), "kept\n");
}

TEST(ConsoleInput, ReadErrorIsRaised) {
  ConsoleInput in(-1);
  EXPECT_THROW(in.read_line(), std::system_error);
}

}  // namespace
}  // namespace brevane
