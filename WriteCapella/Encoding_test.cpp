// One test per encoding, at its boundaries.
#include "WriteCapella/Encoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WriteCapella/Writer_testutil.h"

namespace brevane {
namespace {

using testing::hex;
using testing::reason_of;

std::string encoded(const std::function<void(ByteSink&)>& f) {
  MemorySink s;
  f(s);
  return hex(s.bytes());
}

std::string integer(int16_t i) {
  return encoded([i](ByteSink& s) { put_integer(s, i); });
}
std::string unsigned_(int16_t i) {
  return encoded([i](ByteSink& s) { put_unsigned(s, i); });
}

TEST(Encoding, Byte) {
  EXPECT_EQ(encoded([](ByteSink& s) { put_byte(s, 0); }), "00");
  EXPECT_EQ(encoded([](ByteSink& s) { put_byte(s, 0x3E); }), "3E");
  EXPECT_EQ(encoded([](ByteSink& s) { put_byte(s, 255); }), "FF");
}

TEST(Encoding, WordIsLowByteFirst) {
  EXPECT_EQ(encoded([](ByteSink& s) { put_word(s, 57344); }), "00 E0");
  EXPECT_EQ(encoded([](ByteSink& s) { put_word(s, 400); }), "90 01");
  EXPECT_EQ(encoded([](ByteSink& s) { put_word(s, 0); }), "00 00");
  EXPECT_EQ(encoded([](ByteSink& s) { put_word(s, 65535); }), "FF FF");
}

TEST(Encoding, CompactSignedIntegerAtItsBoundaries) {
  EXPECT_EQ(integer(0), "00");
  EXPECT_EQ(integer(5), "05");
  EXPECT_EQ(integer(-5), "FB");
  EXPECT_EQ(integer(-1), "FF");
  EXPECT_EQ(integer(126), "7E");
  EXPECT_EQ(integer(-126), "82");
  EXPECT_EQ(integer(127), "80 7F 00");
  EXPECT_EQ(integer(-127), "80 81 FF");
  EXPECT_EQ(integer(150), "80 96 00");
  EXPECT_EQ(integer(-150), "80 6A FF");
  EXPECT_EQ(integer(1100), "80 4C 04");
  EXPECT_EQ(integer(32766), "80 FE 7F");
  EXPECT_EQ(integer(-32766), "80 02 80");
  EXPECT_EQ(integer(32767), "7F FF 7F 00 00");
}

TEST(Encoding, CompactSignedIntegerFailsAfterThe7FForMinus32767AndMinus32768) {
  for (int16_t i : {int16_t(-32767), int16_t(-32768)}) {
    MemorySink s;
    EXPECT_EQ(reason_of([&] { put_integer(s, i); }),
              "number " + std::to_string(i) + " is below -32766, the smallest the score file holds");
    EXPECT_EQ(hex(s.bytes()), "7F");
  }
  MemorySink s;
  EXPECT_EQ(reason_of([&] { put_integer(s, -32767, "text position"); }),
            "text position -32767 is below -32766, the smallest the score file holds");
}

TEST(Encoding, CompactUnsignedIntegerAtItsBoundaries) {
  EXPECT_EQ(unsigned_(0), "00");
  EXPECT_EQ(unsigned_(253), "FD");
  EXPECT_EQ(unsigned_(254), "FE FE 00");
  EXPECT_EQ(unsigned_(255), "FE FF 00");
  EXPECT_EQ(unsigned_(2000), "FE D0 07");
  EXPECT_EQ(unsigned_(32767), "FE FF 7F");
}

TEST(Encoding, NegativeUnsignedIntegerFailsWithNothingWritten) {
  for (int16_t i : {int16_t(-1), int16_t(-32768)}) {
    MemorySink s;
    EXPECT_EQ(reason_of([&] { put_unsigned(s, i); }), "count " + std::to_string(i) + " is negative");
    EXPECT_EQ(s.size(), 0u);
  }
  MemorySink s;
  EXPECT_EQ(reason_of([&] { put_unsigned(s, -5, "tempo"); }), "tempo -5 is negative");
}

TEST(Encoding, CountedString) {
  EXPECT_EQ(encoded([](ByteSink& s) { put_string(s, ""); }), "00");
  EXPECT_EQ(encoded([](ByteSink& s) { put_string(s, "Arial"); }), "05 41 72 69 61 6C");
  // Bytes pass unchanged: no terminator, no character-set conversion.
  EXPECT_EQ(encoded([](ByteSink& s) { put_string(s, std::string("\xE9\x00z", 3)); }), "03 E9 00 7A");

  const std::string a253(253, 'a'), a254(254, 'b'), a255(255, 'c'), a300(300, 'd');
  EXPECT_EQ(encoded([&](ByteSink& s) { put_string(s, a253); }), "FD " + hex(a253));
  EXPECT_EQ(encoded([&](ByteSink& s) { put_string(s, a254); }), "FE FE 00 " + hex(a254));
  EXPECT_EQ(encoded([&](ByteSink& s) { put_string(s, a255); }), "FE FF 00 " + hex(a255));
  // Longer texts are cut silently to 255 bytes.
  EXPECT_EQ(encoded([&](ByteSink& s) { put_string(s, a300); }), "FE FF 00 " + hex(std::string(255, 'd')));
}

TEST(Encoding, Bool) {
  EXPECT_EQ(encoded([](ByteSink& s) { put_bool(s, false); }), "00");
  EXPECT_EQ(encoded([](ByteSink& s) { put_bool(s, true); }), "FF");
}

TEST(Encoding, PointIsTwoCompactSignedIntegers) {
  EXPECT_EQ(encoded([](ByteSink& s) { put_point(s, -5, -150); }), "FB 80 6A FF");
  EXPECT_EQ(encoded([](ByteSink& s) { put_point(s, 1100, -450); }), "80 4C 04 80 3E FE");
  MemorySink s;
  EXPECT_EQ(reason_of([&] { put_point(s, 3, -32768); }),
            "point -32768 is below -32766, the smallest the score file holds");
  EXPECT_EQ(hex(s.bytes()), "03 7F");
}

// A Record writes what the put_ functions write, and on a failure leaves
// every byte before the failing value in the sink.
TEST(Encoding, RecordWritesTheSameBytesAsThePutFunctions) {
  for (int v = INT16_MIN; v <= INT16_MAX; ++v) {
    const auto i = static_cast<int16_t>(v);
    MemorySink a, b;
    std::string ra = reason_of([&] { put_integer(a, i); });
    std::string rb = reason_of([&] {
      Record r(b, 8);
      r.integer(i);
    });
    ASSERT_EQ(ra, rb) << v;
    ASSERT_EQ(hex(a.bytes()), hex(b.bytes())) << v;
    MemorySink c, d;
    ra = reason_of([&] { put_unsigned(c, i); });
    rb = reason_of([&] {
      Record r(d, 8);
      r.uinteger(i);
    });
    ASSERT_EQ(ra, rb) << v;
    ASSERT_EQ(hex(c.bytes()), hex(d.bytes())) << v;
  }
  for (size_t n : {size_t{0}, size_t{1}, size_t{253}, size_t{254}, size_t{255}, size_t{300}}) {
    const std::string text(n, 'x');
    MemorySink a, b;
    put_string(a, text);
    put_point(a, -5, 1100);
    put_bool(a, true);
    put_word(a, 515);
    {
      Record r(b, kMaxStringLength + 3 + 6 + 1 + 2);
      r.string(text);
      r.point(-5, 1100);
      r.boolean(true);
      r.word(515);
    }
    EXPECT_EQ(hex(a.bytes()), hex(b.bytes())) << n;
  }
}

TEST(Encoding, AFailureWhileARecordIsSuspendedKeepsWhatWasWrittenMeanwhile) {
  // The record's own bytes, then those another writer put before failing.
  MemorySink s;
  EXPECT_EQ(reason_of([&] {
              Record r(s, 16);
              r.byte(1);
              r.suspend();
              put_byte(s, 2);
              put_unsigned(s, -1, "count");
              r.resume(16);
            }),
            "count -1 is negative");
  EXPECT_EQ(hex(s.bytes()), "01 02");
}

TEST(Encoding, RecordLeavesTheBytesBeforeAFailureInTheSink) {
  MemorySink s;
  s.put('\x01');
  EXPECT_EQ(reason_of([&] {
              Record r(s, 16);
              r.byte(2);
              r.point(3, -32768, "text position");
              r.byte(4);
            }),
            "text position -32768 is below -32766, the smallest the score file holds");
  EXPECT_EQ(hex(s.bytes()), "01 02 03 7F");
  EXPECT_EQ(reason_of([&] {
              Record r(s, 16);
              r.word(0x0605);
              r.uinteger(-3, "tempo");
            }),
            "tempo -3 is negative");
  EXPECT_EQ(hex(s.bytes()), "01 02 03 7F 05 06");
}

TEST(Encoding, NarrowToByte) {
  EXPECT_EQ(narrow_to_byte(0, "key signature"), 0);
  EXPECT_EQ(narrow_to_byte(255, "key signature"), 255);
  EXPECT_EQ(reason_of([] { narrow_to_byte(256, "key signature"); }), "key signature 256 is too large (at most 255)");
  EXPECT_EQ(reason_of([] { narrow_to_byte(-1, "key signature"); }), "key signature -1 is negative");
}

// The writer's write_ operations are these encodings on its sink.
TEST(Encoding, WriterOperationsWriteTheEncodings) {
  testing::Writer t;
  t.w.write_byte(0x3E);
  t.w.write_word(57344);
  t.w.write_integer(-127);
  t.w.write_unsigned(254);
  t.w.write_string("Arial");
  t.w.write_bool(true);
  t.w.write_bool(false);
  t.w.write_point(-5, -150);
  EXPECT_EQ(t.bytes(), "3E 00 E0 80 81 FF FE FE 00 05 41 72 69 61 6C FF 00 FB 80 6A FF");
  EXPECT_EQ(reason_of([&] { t.w.write_integer(-32767); }),
            "number -32767 is below -32766, the smallest the score file holds");
  EXPECT_EQ(reason_of([&] { t.w.write_unsigned(-1); }), "count -1 is negative");
  EXPECT_EQ(t.bytes(), "3E 00 E0 80 81 FF FE FE 00 05 41 72 69 61 6C FF 00 FB 80 6A FF 7F");
}

TEST(Encoding, WritingWhileTheFileIsNotOpenFails) {
  ScoreWriter w;
  EXPECT_EQ(reason_of([&] { w.write_byte(1); }), "the score file is not open");
  EXPECT_EQ(reason_of([&] { w.write_string("Arial"); }), "the score file is not open");
  MemorySink s;
  w.open(s);
  w.write_byte(1);
  w.close();
  EXPECT_EQ(reason_of([&] { w.write_byte(2); }), "the score file is not open");
  EXPECT_EQ(hex(s.bytes()), "01");
}

}  // namespace
}  // namespace brevane
