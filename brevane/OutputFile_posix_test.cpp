#include "brevane/OutputFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "ScoreData/Failure.h"
#include "tests/ProgramRun.h"

namespace brevane {
namespace {

using testutil::TempDir;

std::string failure_of(const std::string& name) {
  try {
    OutputFile f(name);
  } catch (const ConversionError& e) {
    EXPECT_FALSE(e.has_position());
    return e.reason();
  }
  return "(no failure)";
}

TEST(OutputFile, CommitPutsExactlyTheBytesInPlace) {
  TempDir d;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);  // larger than the buffer
  {
    OutputFile f(d / "score.cap");
    f.write(bytes.data(), 5);
    f.put(bytes[5]);
    f.write(bytes.data() + 6, bytes.size() - 6);
    f.commit();
  }
  EXPECT_EQ(d.read("score.cap"), bytes);
  EXPECT_EQ(d.list(), std::vector<std::string>{"score.cap"});
}

TEST(OutputFile, NothingIsVisibleUnderTheNameBeforeCommit) {
  TempDir d;
  d.write("score.cap", "old score");
  OutputFile f(d / "score.cap");
  f.write(std::string_view("new score"));
  f.flush();
  // The temporary file sits beside the output, so that the rename stays in one file system.
  std::string temp = f.temporary_path();
  EXPECT_EQ(temp.substr(0, d.path().size() + 1), d.path() + "/");
  EXPECT_EQ(d.list().size(), 2u);
  EXPECT_EQ(d.read("score.cap"), "old score");
  f.commit();
  EXPECT_EQ(d.read("score.cap"), "new score");
  EXPECT_EQ(d.list(), std::vector<std::string>{"score.cap"});
}

TEST(OutputFile, AbandonedFileLeavesNothingAndKeepsTheOldOne) {
  TempDir d;
  d.write("score.cap", "old score");
  {
    OutputFile f(d / "score.cap");
    f.write(std::string(100000, 'x'));
    f.flush();
  }
  EXPECT_EQ(d.read("score.cap"), "old score");
  EXPECT_EQ(d.list(), std::vector<std::string>{"score.cap"});

  TempDir e;
  { OutputFile f(e / "new.cap"); }
  EXPECT_TRUE(e.list().empty());
}

TEST(OutputFile, ReplacedFileKeepsItsPermissions) {
  TempDir d;
  d.write("score.cap", "old");
  ASSERT_EQ(::chmod((d / "score.cap").c_str(), 0640), 0);
  {
    OutputFile f(d / "score.cap");
    f.commit();
  }
  struct stat st;
  ASSERT_EQ(::stat((d / "score.cap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputFile, SymbolicLinkStaysAndItsFileIsReplaced) {
  TempDir d;
  ::mkdir((d / "real").c_str(), 0755);
  d.write("real/score.cap", "old");
  ASSERT_EQ(::symlink("real/score.cap", (d / "link.cap").c_str()), 0);
  {
    OutputFile f(d / "link.cap");
    f.write(std::string_view("new"));
    f.commit();
  }
  struct stat st;
  ASSERT_EQ(::lstat((d / "link.cap").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(d.read("real/score.cap"), "new");
  EXPECT_EQ(d.list("real"), std::vector<std::string>{"score.cap"});
}

TEST(OutputFile, UnusableNamesFail) {
  TempDir d;
  ::mkdir((d / "folder.cap").c_str(), 0755);
  EXPECT_EQ(failure_of(d / "missing/x.cap"), "cannot create " + (d / "missing/x.cap") + ": No such file or directory");
  EXPECT_EQ(failure_of(d / "folder.cap"), "cannot create " + (d / "folder.cap") + ": Is a directory");
  d.write("plain", "");
  EXPECT_EQ(failure_of(d / "plain/x.cap"), "cannot create " + (d / "plain/x.cap") + ": Not a directory");
  EXPECT_EQ(d.list(), (std::vector<std::string>{"folder.cap", "plain"}));
}

TEST(OutputFile, UnwritableFolderOrFileFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir d;
  ::mkdir((d / "locked").c_str(), 0555);
  EXPECT_EQ(failure_of(d / "locked/x.cap"), "cannot create " + (d / "locked/x.cap") + ": Permission denied");
  d.write("readonly.cap", "keep");
  ::chmod((d / "readonly.cap").c_str(), 0444);
  EXPECT_EQ(failure_of(d / "readonly.cap"), "cannot write " + (d / "readonly.cap") + ": Permission denied");
  EXPECT_EQ(d.read("readonly.cap"), "keep");
}

bool handler_is_default(int sig) {
  struct sigaction sa;
  ::sigaction(sig, nullptr, &sa);
  return sa.sa_handler == SIG_DFL;
}

TEST(OutputFile, HandlersAreOnlyInstalledWhileTheFileExists) {
  TempDir d;
  ASSERT_TRUE(handler_is_default(SIGTERM));
  {
    OutputFile f(d / "x.cap");
    EXPECT_FALSE(handler_is_default(SIGINT));
    EXPECT_FALSE(handler_is_default(SIGTERM));
    EXPECT_FALSE(handler_is_default(SIGHUP));
  }
  EXPECT_TRUE(handler_is_default(SIGINT));
  EXPECT_TRUE(handler_is_default(SIGTERM));
  EXPECT_TRUE(handler_is_default(SIGHUP));
}

TEST(OutputFile, IgnoredSignalStaysIgnored) {
  TempDir d;
  auto old = ::signal(SIGHUP, SIG_IGN);
  {
    OutputFile f(d / "x.cap");
    struct sigaction sa;
    ::sigaction(SIGHUP, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_IGN);
  }
  ::signal(SIGHUP, old);
}

TEST(OutputFileDeathTest, InterruptRemovesTheTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir d;
    d.write("score.cap", "old score");
    EXPECT_EXIT(
        {
          OutputFile f(d / "score.cap");
          f.write(std::string(1000, 'x'));
          f.flush();
          ::raise(sig);
          ::_exit(0);  // not reached
        },
        ::testing::KilledBySignal(sig), "")
        << "signal " << sig;
    EXPECT_EQ(d.list(), std::vector<std::string>{"score.cap"}) << "signal " << sig;
    EXPECT_EQ(d.read("score.cap"), "old score");
  }
}

}  // namespace
}  // namespace brevane
