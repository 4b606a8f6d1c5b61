// The byte sinks: every byte arrives, in order, whichever way it was written
// (put, write, reserve and commit), across the sinks' own buffers.
#include "ScoreData/ByteSink.h"

#include <gtest/gtest.h>

#include <string>

#include "ScoreData/ByteSink_testutil.h"

namespace brevane {
namespace {

TEST(MemorySink, KeepsEveryByteInOrder) {
  MemorySink sink;
  const std::string expected = write_mixture(sink);
  ASSERT_GT(expected.size(), 1000000u);
  EXPECT_EQ(sink.size(), expected.size());
  EXPECT_TRUE(sink.bytes() == expected);
  sink.put('!');  // still usable after bytes()
  EXPECT_EQ(sink.size(), expected.size() + 1);
  const std::string all = sink.take();
  EXPECT_TRUE(all == expected + "!");
  EXPECT_EQ(sink.size(), 0u);
  sink.write("again");
  EXPECT_EQ(sink.bytes(), "again");
}

TEST(MemorySink, ExpectedSizeIsOnlyAHint) {
  MemorySink small(10), large(size_t{1} << 22);
  const std::string a = write_mixture(small);
  const std::string b = write_mixture(large);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(small.take() == a);
  EXPECT_TRUE(large.take() == b);
}

}  // namespace
}  // namespace brevane
