// The output file on every system: the bytes exactly, put in place only by
// commit(), and nothing left when it is abandoned.
#include "brevane/OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  OutputFile f(d / "score.cap", {}, OutputFile::Temporary::Named);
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
  for (const auto kind : {OutputFile::Temporary::Unnamed, OutputFile::Temporary::Named}) {
    TempDir d;
    d.write("score.cap", "old score");
    {
      OutputFile f(d / "score.cap", {}, kind);
      f.write(std::string(100000, 'x'));
      f.flush();
    }
    EXPECT_EQ(d.read("score.cap"), "old score");
    EXPECT_EQ(d.list(), std::vector<std::string>{"score.cap"});

    TempDir e;
    { OutputFile f(e / "new.cap", {}, kind); }
    EXPECT_TRUE(e.list().empty());
  }
}

// What the score's writer needs once the number of systems is known: bytes
// written again at an offset, and bytes taken out, the rest moving up, in a
// file larger than the buffer.  Appending goes on at the end afterwards.
TEST(OutputFile, BytesWrittenOverAndTakenOut) {
  for (const auto kind : {OutputFile::Temporary::Unnamed, OutputFile::Temporary::Named}) {
    TempDir d;
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
    {
      OutputFile f(d / "score.cap", {}, kind);
      f.write(bytes.data(), 100);
      EXPECT_EQ(f.size(), 100u);
      f.write(bytes.data() + 100, bytes.size() - 100);
      f.overwrite(5, "XYZ");
      f.remove(7, 2);
      EXPECT_EQ(f.size(), bytes.size() - 2);
      f.write(std::string_view("end"));
      f.remove(bytes.size() - 2, 1);  // the "e" at the very end
      f.commit();
    }
    const std::string expected = bytes.substr(0, 5) + "XY" + bytes.substr(9) + "nd";
    const std::string got = d.read("score.cap");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin(),
              static_cast<std::ptrdiff_t>(expected.size()))
        << "the first byte that differs";
  }
}

}  // namespace
}  // namespace brevane
