// The byte sinks: every byte arrives, in order, whichever way it was written
// (put, write, reserve and commit), across the sinks' own buffers.
#include "ScoreData/ByteSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace brevane {
namespace {

// Writes a mixture of small and large pieces through every primitive into
// `sink`, and the same bytes into the string returned.
std::string write_mixture(ByteSink& sink) {
  std::string expected;
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  for (int i = 0; i < 4000; ++i) {
    const uint32_t kind = next() % 4;
    if (kind == 0) {
      const char c = static_cast<char>(next());
      sink.put(c);
      expected += c;
    } else if (kind == 1) {
      // Mostly short texts, now and then one larger than any buffer.
      const size_t n = next() % 20 == 0 ? 70000 + next() % 1000 : next() % 300;
      std::string piece(n, '\0');
      for (char& c : piece) c = static_cast<char>(next());
      sink.write(piece);
      expected += piece;
    } else {
      // Room for up to kMaxReserve bytes, of which some are used.
      const size_t room = kind == 2 ? ByteSink::kMaxReserve : 1 + next() % 40;
      char* p = sink.reserve(room);
      const size_t used = next() % (room + 1);
      for (size_t k = 0; k < used; ++k) {
        p[k] = static_cast<char>(next());
        expected += p[k];
      }
      sink.commit(p + used);
    }
  }
  return expected;
}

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

TEST(FdSink, KeepsEveryByteInOrder) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string expected;
  {
    FdSink sink(::fileno(f));
    expected = write_mixture(sink);
  }  // the destructor flushes
  std::string got(expected.size() + 1, '\0');
  ASSERT_EQ(::pread(::fileno(f), got.data(), got.size(), 0), static_cast<ssize_t>(expected.size()));
  got.resize(expected.size());
  EXPECT_TRUE(got == expected);
  std::fclose(f);
}

}  // namespace
}  // namespace brevane
