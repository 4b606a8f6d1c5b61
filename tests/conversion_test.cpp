// Whole runs of the program that convert: the transcripts of success and
// failure, the diagnostic line, and what is left on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/ProgramRun.h"

namespace brevane::testutil {
namespace {

const std::string kTune = "X:1\nT:Hi\nL:1/4\nK:C\nz|c|]\n";
const std::string kTuneConsole = "\nX:1\nTitle: Hi\n";

// The reader fails on a number that does not fit 16 bits; the writer fails on
// a note four whole notes long.
const std::string kReaderFails = "X:1\nT:Hi\nL:40000/1\nK:C\nabc\n";
const std::string kWriterFails = "X:1\nL:1/1\nK:C\nA4\n";

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(Conversion, SuccessTranscriptAndFile) {
  TempDir d;
  d.write("tune.abc", kTune);
  ProgramRun r = run_brevane({"tune.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + kTuneConsole + created_line("tune.cap") + kPause);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(d.list(), (std::vector<std::string>{"tune.abc", "tune.cap"}));
  EXPECT_EQ(d.read("tune.cap").substr(0, 8), "cap3-v:a");
  EXPECT_EQ(d.read("tune.abc"), kTune);
}

TEST(Conversion, NameFromThePrompt) {
  TempDir d;
  d.write("Tune.ABC", kTune);
  ProgramRun r = run_brevane({}, "Tune.ABC\n\n", d.path());
  EXPECT_EQ(r.out, kBanner + "ABC File: " + kTuneConsole + created_line("Tune.cap") + kPause);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(d.exists("Tune.cap"));
}

TEST(Conversion, DebugModeEchoesTheInputAndDoesNotPause) {
  TempDir d;
  d.write("tune.abc", kTune);
  for (const char* option : {"/D", "/d", "/debug"}) {
    ProgramRun r = run_brevane({option, "tune.abc"}, "", d.path());
    // The echo begins with the line break of the first line read; the "X:"
    // and "Title: " lines are not printed.
    EXPECT_EQ(r.out, kBanner + "\n" + kTune + created_line("tune.cap")) << option;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Conversion, InputWithoutTunesGivesAnEmptyScore) {
  TempDir d;
  d.write("empty.abc", "");
  ProgramRun r = run_brevane({"empty.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + created_line("empty.cap") + kPause);
  EXPECT_EQ(d.read("empty.cap").size(), 273u);
}

TEST(Conversion, InputInAnotherFolder) {
  TempDir d;
  ::mkdir((d / "songs.d").c_str(), 0755);
  d.write("songs.d/reel", kTune);
  ProgramRun r = run_brevane({"songs.d/reel"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + kTuneConsole + created_line("songs.d/reel.cap") + kPause);
  EXPECT_EQ(d.list("songs.d"), (std::vector<std::string>{"reel", "reel.cap"}));
}

TEST(Conversion, ReaderFailure) {
  TempDir d;
  d.write("bad.abc", kReaderFails);
  ProgramRun r = run_brevane({"bad.abc"}, "\n", d.path());
  // What the reader printed before it failed stays; no success line.
  EXPECT_EQ(r.out, kBanner + kTuneConsole + error_lines("bad.abc") + kPause);
  EXPECT_EQ(r.err, "brevane: bad.abc:3:3: number 40000 does not fit in 16 bits\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(d.list(), std::vector<std::string>{"bad.abc"});
}

TEST(Conversion, WriterFailure) {
  TempDir d;
  d.write("long.abc", kWriterFails);
  ProgramRun r = run_brevane({"long.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + "\nX:1\n" + error_lines("long.abc") + kPause);
  // Failures outside the reader have no position.
  EXPECT_EQ(r.err.rfind("brevane: long.abc: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("1024"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(d.list(), std::vector<std::string>{"long.abc"});
}

TEST(Conversion, DebugModeFailureEndsWithoutPause) {
  TempDir d;
  d.write("bad.abc", kReaderFails);
  ProgramRun r = run_brevane({"bad.abc", "/D"}, "", d.path());
  std::string expected_end = error_lines("bad.abc");
  ASSERT_GE(r.out.size(), expected_end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - expected_end.size()), expected_end);
  EXPECT_EQ(r.out.find("Press Enter"), std::string::npos);
  EXPECT_EQ(r.out.find("Title:"), std::string::npos);
}

TEST(Conversion, FailureKeepsAnExistingScoreAndLeavesNothingElse) {
  const struct {
    const char* what;
    const std::string& abc;
  } cases[] = {{"reader", kReaderFails}, {"writer", kWriterFails}};
  for (const auto& c : cases) {
    TempDir d;
    d.write("t.abc", c.abc);
    d.write("t.cap", "the score of yesterday");
    ProgramRun r = run_brevane({"t.abc"}, "\n", d.path());
    EXPECT_NE(r.out.find(error_lines("t.abc")), std::string::npos) << c.what;
    EXPECT_EQ(d.read("t.cap"), "the score of yesterday") << c.what;
    EXPECT_EQ(d.list(), (std::vector<std::string>{"t.abc", "t.cap"})) << c.what;
  }
}

TEST(Conversion, SuccessReplacesAnExistingScore) {
  TempDir d;
  d.write("t.abc", kTune);
  d.write("t.cap", "old");
  ASSERT_EQ(::chmod((d / "t.cap").c_str(), 0640), 0);
  ProgramRun r = run_brevane({"t.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + kTuneConsole + created_line("t.cap") + kPause);
  EXPECT_EQ(d.read("t.cap").substr(0, 8), "cap3-v:a");
  struct stat st;
  ASSERT_EQ(::stat((d / "t.cap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(d.list(), (std::vector<std::string>{"t.abc", "t.cap"}));
}

TEST(Conversion, ScoreBehindASymbolicLinkIsReplacedThroughIt) {
  TempDir d;
  ::mkdir((d / "scores").c_str(), 0755);
  d.write("t.abc", kTune);
  d.write("scores/kept.cap", "old");
  ASSERT_EQ(::symlink("scores/kept.cap", (d / "t.cap").c_str()), 0);
  ProgramRun r = run_brevane({"t.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + kTuneConsole + created_line("t.cap") + kPause);
  EXPECT_FALSE(is_regular_file(d / "t.cap"));
  EXPECT_EQ(d.read("scores/kept.cap").substr(0, 8), "cap3-v:a");
  EXPECT_EQ(d.list("scores"), std::vector<std::string>{"kept.cap"});
}

TEST(Conversion, OutputThatCannotBeWritten) {
  // The output name is taken by a folder.
  TempDir d;
  d.write("t.abc", kTune);
  ::mkdir((d / "t.cap").c_str(), 0755);
  ProgramRun r = run_brevane({"t.abc"}, "\n", d.path());
  // The input was read (its console lines are there) before the output failed.
  EXPECT_EQ(r.out, kBanner + kTuneConsole + error_lines("t.abc") + kPause);
  EXPECT_EQ(r.err, "brevane: t.abc: cannot create t.cap: Is a directory\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(d.list(), (std::vector<std::string>{"t.abc", "t.cap"}));
  EXPECT_TRUE(d.list("t.cap").empty());
}

TEST(Conversion, OutputFolderThatCannotBeWritten) {
  // A folder of the system that nobody may create files in, not even the
  // superuser; its files read as text without tunes.  (An argument beginning
  // with a slash is an option, so the name is typed at the prompt.)
  const std::string input = "/proc/version";
  if (!is_regular_file(input)) GTEST_SKIP() << input << " is not there";
  TempDir d;
  ProgramRun r = run_brevane({}, input + "\n\n", d.path());
  EXPECT_EQ(r.out, kBanner + "ABC File: " + error_lines(input) + kPause);
  EXPECT_EQ(r.err.rfind("brevane: /proc/version: cannot create /proc/version.cap: ", 0), 0u) << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST(Conversion, LockedFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir d;
  ::mkdir((d / "locked").c_str(), 0755);
  d.write("locked/t.abc", kTune);
  ASSERT_EQ(::chmod((d / "locked").c_str(), 0555), 0);
  ProgramRun r = run_brevane({"locked/t.abc"}, "\n", d.path());
  EXPECT_EQ(r.out, kBanner + kTuneConsole + error_lines("locked/t.abc") + kPause);
  EXPECT_EQ(r.err, "brevane: locked/t.abc: cannot create locked/t.cap: Permission denied\n");
  EXPECT_EQ(d.list("locked"), std::vector<std::string>{"t.abc"});
}

TEST(Conversion, LongNamesAreKeptWholeAndOnlyTheSuccessLineIsCut) {
  TempDir d;
  const std::string folder(200, 'f');
  const std::string stem(120, 's');
  ASSERT_EQ(::mkdir((d / folder).c_str(), 0755), 0);
  const std::string input_name = folder + "/" + stem + ".abc";
  const std::string output_name = folder + "/" + stem + ".cap";
  d.write(input_name, kTune);
  ProgramRun ok = run_brevane({input_name}, "\n", d.path());
  std::string line = ">>> Capella file created: " + output_name;
  EXPECT_EQ(ok.out, kBanner + kTuneConsole + "\n" + line.substr(0, 255) + "\n" + kPause);
  EXPECT_TRUE(d.exists(output_name));  // written under the whole name

  d.write(input_name, kReaderFails);
  ProgramRun bad = run_brevane({input_name}, "\n", d.path());
  EXPECT_EQ(bad.out, kBanner + kTuneConsole + error_lines(input_name) + kPause);
}

}  // namespace
}  // namespace brevane::testutil
