#include "brevane/OutputFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "ScoreData/Failure.h"
#include "brevane/OutputFile_testutil.h"
#include "tests/ProgramRun.h"

namespace brevane {
namespace {

using testutil::TempDir;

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

// Where the link at the output name may be followed: the kernel's rule for
// shared folders (sticky and writable by everyone).  Links of another user
// need the superuser to make; as anyone else only the user's own links are
// tried.
TEST(OutputFile, LinkInASharedFolderIsFollowedOnlyWhereTheKernelWould) {
  constexpr uid_t kOther = 65534;  // nobody
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    mode_t folder_mode;
    bool other_owns_link;
    bool other_owns_folder;
    bool followed;
  } cases[] = {
      {"the user's own link in a shared folder", 01777, false, false, true},
      {"another user's link in a shared folder", 01777, true, false, false},
      {"another user's link in a folder writable by everyone, not sticky", 0777, true, false, true},
      {"another user's link in a sticky folder not writable by everyone", 01755, true, false, true},
      {"a link of the shared folder's owner", 01777, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!root && (c.other_owns_link || c.other_owns_folder)) {
      std::cout << "skipped without the superuser: " << c.what << "\n";
      continue;
    }
    TempDir d;
    ASSERT_EQ(::mkdir((d / "shared").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d / "elsewhere").c_str(), 0755), 0);
    d.write("elsewhere/file", "not theirs");
    ASSERT_EQ(::symlink((d / "elsewhere/file").c_str(), (d / "shared/t.cap").c_str()), 0);
    if (c.other_owns_link) {
      ASSERT_EQ(::lchown((d / "shared/t.cap").c_str(), kOther, kOther), 0);
    }
    if (c.other_owns_folder) {
      ASSERT_EQ(::chown((d / "shared").c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(::chmod((d / "shared").c_str(), c.folder_mode), 0);
    try {
      OutputFile f(d / "shared/t.cap");
      f.write(std::string_view("score"));
      f.commit();
      EXPECT_TRUE(c.followed) << "replaced through the link";
    } catch (const ConversionError& e) {
      EXPECT_FALSE(c.followed) << e.reason();
      EXPECT_EQ(e.reason(), "cannot create " + (d / "shared/t.cap") +
                                ": it is another user's symbolic link in a shared folder");
    }
    EXPECT_EQ(d.read("elsewhere/file"), c.followed ? "score" : "not theirs");
    EXPECT_EQ(d.list("elsewhere"), std::vector<std::string>{"file"});
    struct stat st;
    ASSERT_EQ(::lstat((d / "shared/t.cap").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(d.list("shared"), std::vector<std::string>{"t.cap"});
  }
}

TEST(OutputFile, LinksAreFollowedOneByOne) {
  // The user's own link leads to another user's link in a shared folder:
  // that one is not followed.  A relative link is read from its own folder.
  if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs the superuser to make";
  TempDir d;
  ASSERT_EQ(::mkdir((d / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::mkdir((d / "elsewhere").c_str(), 0755), 0);
  d.write("elsewhere/file", "not theirs");
  ASSERT_EQ(::symlink("../elsewhere/file", (d / "shared/planted").c_str()), 0);
  ASSERT_EQ(::lchown((d / "shared/planted").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::symlink("shared/planted", (d / "mine.cap").c_str()), 0);
  EXPECT_EQ(failure_of(d / "mine.cap"),
            "cannot create " + (d / "mine.cap") + ": it is another user's symbolic link in a shared folder");
  EXPECT_EQ(d.read("elsewhere/file"), "not theirs");

  // Owned by the user, the same chain leads to the file.
  ASSERT_EQ(::lchown((d / "shared/planted").c_str(), 0, 0), 0);
  {
    OutputFile f(d / "mine.cap");
    f.write(std::string_view("score"));
    f.commit();
  }
  EXPECT_EQ(d.read("elsewhere/file"), "score");
}

TEST(OutputFile, LinkToAMissingFileCreatesIt) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "real").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("real/new.cap", (d / "link.cap").c_str()), 0);
  {
    OutputFile f(d / "link.cap");
    f.write(std::string_view("new"));
    f.commit();
  }
  EXPECT_EQ(d.read("real/new.cap"), "new");
  struct stat st;
  ASSERT_EQ(::lstat((d / "link.cap").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(OutputFile, LinkCycleFails) {
  TempDir d;
  ASSERT_EQ(::symlink("b.cap", (d / "a.cap").c_str()), 0);
  ASSERT_EQ(::symlink("a.cap", (d / "b.cap").c_str()), 0);
  EXPECT_EQ(failure_of(d / "a.cap"), "cannot create " + (d / "a.cap") + ": Too many levels of symbolic links");
  EXPECT_EQ(d.list(), (std::vector<std::string>{"a.cap", "b.cap"}));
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
