#include "brevane/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace brevane {
namespace {

struct ScanCase {
  const char* what;
  std::vector<std::string_view> args;
  std::string input_name;
  bool debug;
};

TEST(ArgumentScan, Table) {
  const std::string long_name(300, 'n');
  const ScanCase cases[] = {
      {"no arguments", {}, "", false},
      {"one name", {"tune.abc"}, "tune.abc", false},
      {"the last name wins", {"a.abc", "b.abc"}, "b.abc", false},
      {"/D before the name", {"/D", "tune.abc"}, "tune.abc", true},
      {"/d after the name", {"tune.abc", "/d"}, "tune.abc", true},
      {"a long option beginning with D", {"/debug", "t"}, "t", true},
      {"/Dx counts as /D", {"/Dx"}, "", true},
      {"other options are ignored", {"/x", "tune.abc"}, "tune.abc", false},
      {"/help is ignored", {"/help", "tune.abc", "/?"}, "tune.abc", false},
      {"a lone slash is an option without effect", {"/"}, "", false},
      {"a lone slash before a name", {"/", "t.abc"}, "t.abc", false},
      {"the second character must be the D", {"//D", "x/D"}, "x/D", false},
      {"a dash is not an option", {"-D"}, "-D", false},
      {"an empty argument hides the rest", {"a.abc", "", "b.abc", "/D"}, "a.abc", false},
      {"an empty first argument hides everything", {"", "b.abc", "/d"}, "", false},
      {"spaces are part of the name", {" x y "}, " x y ", false},
      {"names are never cut", {long_name}, long_name, false},
  };
  for (const ScanCase& c : cases) {
    Arguments a = scan_arguments(c.args);
    EXPECT_EQ(a.input_name, c.input_name) << c.what;
    EXPECT_EQ(a.debug, c.debug) << c.what;
  }
}

TEST(ArgumentScan, FromArgvSkipsTheProgramName) {
  const char* argv[] = {"brevane", "/D", "first.abc", "second.abc", nullptr};
  Arguments a = scan_arguments(4, argv);
  EXPECT_EQ(a.input_name, "second.abc");
  EXPECT_TRUE(a.debug);
  const char* alone[] = {"/D", nullptr};  // argv[0] is never scanned, whatever it holds
  EXPECT_FALSE(scan_arguments(1, alone).debug);
}

struct NameCase {
  std::string input_name;
  std::string extension;
  std::string output_name;
};

TEST(OutputName, Table) {
  const std::string long_stem(400, 's');
  const NameCase cases[] = {
      {"tune.abc", ".abc", "tune.cap"},
      {"TUNE.ABC", ".ABC", "TUNE.cap"},
      {"tune", "", "tune.cap"},
      {"tune.", ".", "tune.cap"},
      {"x.abc.txt", ".txt", "x.abc.cap"},
      {"dir.old\\tune", "", "dir.old\\tune.cap"},
      {"c:tune", "", "c:tune.cap"},
      {"folder.d\\song", "", "folder.d\\song.cap"},
      {"folder.d/song", "", "folder.d/song.cap"},
      {"a.b:c", "", "a.b:c.cap"},
      {"dir/.abc", ".abc", "dir/.cap"},
      {".abc", ".abc", ".cap"},
      {"", "", ".cap"},
      {"tune.abc.", ".", "tune.abc.cap"},
      {"../up/tune.abc", ".abc", "../up/tune.cap"},
      {long_stem + ".abc", ".abc", long_stem + ".cap"},  // the whole name, not cut at 255
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(extension_of(c.input_name), c.extension) << c.input_name;
    EXPECT_EQ(output_name(c.input_name), c.output_name) << c.input_name;
  }
}

TEST(OutputName, CapellaInputIsRecognisedInAnyCapitals) {
  struct {
    const char* input_name;
    bool refused;
  } const cases[] = {
      {"x.cap", true},      {"X.CAP", true},      {"x.Cap", true},       {"x.cAP", true},
      {".cap", true},       {"c:dir\\x.cap", true}, {"dir.abc/x.cap", true}, {"x.cap.abc", false},
      {"x.capx", false},    {"x.ca", false},      {"x.abc", false},      {"dir.cap/x", false},
      {"dir.cap\\x", false}, {"xcap", false},      {"x.c@p", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_capella_name(c.input_name), c.refused) << c.input_name;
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
