// The output file on every system: the bytes exactly, put in place only by
// commit(), and nothing left when it is abandoned.
#include "brevane/OutputFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TempDir.h"

namespace brevane {
namespace {

using testutil::TempDir;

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

}  // namespace
}  // namespace brevane
