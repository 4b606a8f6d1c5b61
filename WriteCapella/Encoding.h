// The value encodings of the Capella score file.
//
// Every multi-byte value is little-endian (low byte first; a 32-bit value is
// its low word, then its high word).  The encodings:
//
//   byte      1 byte, the value (0..255).
//   word      2 bytes: v mod 256, then v div 256 (0..65535).
//   integer   compact signed 16-bit value I, with m = |I| taken in 32 bits:
//               m < 127    1 byte, the low 8 bits of I in two's complement
//                          (00..7E for 0..126, 82..FF for -126..-1);
//               m < 32767  80, then I as a 16-bit two's-complement word
//                          (127: 80 7F 00; -127: 80 81 FF);
//               otherwise  7F, then the word I mod 65536, then the word
//                          I div 65536, both truncating.  Only 32767 fits
//                          (7F FF 7F 00 00); for -32767 and -32768 the
//                          first word is negative: the 7F is written, then
//                          the conversion fails.
//             So 81 never begins a compact signed integer.
//   unsigned  compact unsigned 16-bit value I:
//               0 <= I < 254  1 byte, I;
//               I >= 254      FE, then I as a word (32767: FE FF 7F);
//               I < 0         fails before anything is written.
//   string    at most 255 bytes (longer strings are cut silently): the
//             length as a compact unsigned integer (00..FD, FE FE 00 for 254,
//             FE FF 00 for 255), then the bytes unchanged, no terminator.
//   bool      FF for true, 00 for false.
//   point     integer X, then integer Y.
//
// Failures raise ConversionError with every byte before the failing one
// already in the sink.  `what` names the value in the reason ("tempo -5 is
// negative").  The short, common forms are inline: put() is a store into the
// sink's buffer, with no call per byte.  Record writes the same encodings
// through a local pointer into room reserved for a whole record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Inline.h"

namespace brevane {

// The most a counted string holds; longer texts are cut to this.
constexpr size_t kMaxStringLength = 255;

// Out-of-line failure and long forms (Encoding.cpp).
[[noreturn]] void fail_negative(int64_t v, const char* what);
[[noreturn]] void fail_above_byte(int64_t v, const char* what);
// The one of the two above that `v`, outside 0..255, takes.
[[noreturn]] void fail_outside_byte(int64_t v, const char* what);
void put_integer_long(ByteSink& out, int16_t i, const char* what);
void put_unsigned_long(ByteSink& out, int16_t i, const char* what);

inline void put_byte(ByteSink& out, uint8_t b) { out.put(static_cast<char>(b)); }

inline void put_word(ByteSink& out, uint16_t w) {
  out.put(static_cast<char>(w & 0xFF));
  out.put(static_cast<char>(w >> 8));
}

// An integer the file holds in one byte.
BREVANE_INLINE bool is_one_byte_integer(int16_t i) { return i > -127 && i < 127; }

inline void put_integer(ByteSink& out, int16_t i, const char* what = "number") {
  if (is_one_byte_integer(i)) {
    out.put(static_cast<char>(static_cast<uint8_t>(i)));
    return;
  }
  put_integer_long(out, i, what);
}

inline void put_unsigned(ByteSink& out, int16_t i, const char* what = "count") {
  if (i >= 0 && i < 254) {
    out.put(static_cast<char>(i));
    return;
  }
  put_unsigned_long(out, i, what);
}

inline void put_string(ByteSink& out, std::string_view s) {
  if (s.size() > kMaxStringLength) s = s.substr(0, kMaxStringLength);
  put_unsigned(out, static_cast<int16_t>(s.size()));
  if (!s.empty()) out.write(s.data(), s.size());
}

inline void put_bool(ByteSink& out, bool b) { out.put(b ? '\xFF' : '\x00'); }

inline void put_point(ByteSink& out, int16_t x, int16_t y, const char* what = "point") {
  put_integer(out, x, what);
  put_integer(out, y, what);
}

[[noreturn]] void fail_below_smallest(int32_t v, const char* what);

// One record of the file, or a part of one, or a run of them, filled
// through a local pointer: room for `room` bytes (at most
// ByteSink::kMaxReserve) is reserved when it begins, and what was stored is
// handed to the sink when it ends, also when a failure ends it early, so
// that every byte before the failing value is in the sink, as with the put_
// functions.  A run of records asks for room (make_room) before each one,
// or once before a group of small ones that fit in kMaxRoom together (a
// voice's note objects), which costs a call only where the sink's buffer is
// nearly full.  The encodings are those above.  Helpers that take a Record
// are BREVANE_INLINE, so that its pointer stays in a register.
class Record {
 public:
  // The most bytes a record of a run asks for (make_room).
  static constexpr size_t kMaxRoom = 512;
  static_assert(kMaxRoom <= ByteSink::kMaxReserve, "a record's room is one the sink can reserve");

  BREVANE_INLINE Record(ByteSink& out, size_t room) : out_(out), p_(out.reserve(room)), limit_(limit_of(out)) {}
  BREVANE_INLINE ~Record() {
    if (p_ != nullptr) out_.commit(p_);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Hands what was stored to the sink, so that something else may write to
  // it; resume() reserves room again.  A failure of that other writer ends
  // the record with the sink as that writer left it.
  BREVANE_INLINE void suspend() {
    out_.commit(p_);
    p_ = nullptr;
  }
  BREVANE_INLINE void resume(size_t room) {
    p_ = out_.reserve(room);
    limit_ = limit_of(out_);
  }
  // Room for `room` more bytes (at most kMaxRoom), for the next record of a
  // run: one comparison with the last address a record of kMaxRoom bytes
  // may start at.  Where the pointer is beyond it, the sink's buffer is
  // handed on before its end when it has less than kMaxRoom bytes left.
  template <size_t room>
  BREVANE_INLINE void make_room() {
    static_assert(room <= kMaxRoom, "a record of a run takes at most kMaxRoom bytes");
    if (reinterpret_cast<uintptr_t>(p_) <= limit_) [[likely]]
      return;
    out_.commit(p_);
    resume(kMaxRoom);
  }

  BREVANE_INLINE void byte(uint8_t b) { *p_++ = static_cast<char>(b); }
  // Eight (four) bytes at once, the lowest first: eight (four) byte() calls
  // in one store.
  BREVANE_INLINE void eight_bytes(uint64_t bytes) {
    static_assert(std::endian::native == std::endian::little, "eight bytes are stored as one little-endian word");
    std::memcpy(p_, &bytes, 8);
    p_ += 8;
  }
  // The bytes of `s` as they are, nothing before them.  Most are a few
  // bytes (a chord name over a note), copied without a call: one to three
  // bytes one by one, up to sixteen from both ends at once, the two copies
  // overlapping where `s` is shorter than both.
  BREVANE_INLINE void raw(std::string_view s) {
    const size_t n = s.size();
    const char* from = s.data();
    if (n - 1 < 2) [[likely]] {  // 1 or 2 bytes: the first one and the last one
      p_[0] = from[0];
      p_[n - 1] = from[n - 1];
    } else if (n == 3) {
      p_[0] = from[0];
      p_[1] = from[1];
      p_[2] = from[2];
    } else if (n - 4 < 13) {  // 4 to 16
      if (n >= 8) {
        copy_at(0, from, 8);
        copy_at(n - 8, from + n - 8, 8);
      } else {
        copy_at(0, from, 4);
        copy_at(n - 4, from + n - 4, 4);
      }
    } else if (n > 16) {
      std::memcpy(p_, from, n);
    }
    p_ += n;
  }
  // `b` at `n` bytes after the pointer (0: where the next byte goes), which
  // stays where it is; skip() moves it over bytes stored so.
  BREVANE_INLINE void byte_ahead(size_t n, uint8_t b) { p_[n] = static_cast<char>(b); }
  BREVANE_INLINE void skip(size_t n) { p_ += n; }
  // `b` over the byte stored `n` bytes before the pointer (1: the last).
  BREVANE_INLINE void byte_before(size_t n, uint8_t b) { p_[-static_cast<ptrdiff_t>(n)] = static_cast<char>(b); }
  BREVANE_INLINE void four_bytes(uint32_t bytes) {
    std::memcpy(p_, &bytes, 4);
    p_ += 4;
  }
  BREVANE_INLINE void word(uint16_t w) {
    p_[0] = static_cast<char>(w & 0xFF);
    p_[1] = static_cast<char>(w >> 8);
    p_ += 2;
  }
  BREVANE_INLINE void integer(int16_t i, const char* what = "number") {
    if (is_one_byte_integer(i)) [[likely]] {
      byte(static_cast<uint8_t>(i));
      return;
    }
    const int32_t v = i;
    if (v > -32767 && v < 32767) {
      byte(0x80);
      word(static_cast<uint16_t>(v & 0xFFFF));
      return;
    }
    byte(0x7F);
    if (v < 0) fail_below_smallest(v, what);  // the first word would be negative
    word(static_cast<uint16_t>(v));           // 32767: the low word, then the high word 0
    word(0);
  }
  BREVANE_INLINE void uinteger(int16_t i, const char* what = "count") {
    if (i >= 0 && i < 254) [[likely]] {
      byte(static_cast<uint8_t>(i));
      return;
    }
    if (i < 0) fail_negative(i, what);  // nothing written
    byte(0xFE);
    word(static_cast<uint16_t>(i));
  }
  // Needs room for kMaxStringLength + 3 bytes.
  BREVANE_INLINE void string(std::string_view s) {
    if (s.size() > kMaxStringLength) s = s.substr(0, kMaxStringLength);
    uinteger(static_cast<int16_t>(s.size()));
    raw(s);
  }
  BREVANE_INLINE void boolean(bool b) { byte(b ? 0xFF : 0x00); }
  BREVANE_INLINE void point(int16_t x, int16_t y, const char* what = "point") {
    integer(x, what);
    integer(y, what);
  }

 private:
  // `n` bytes (a constant) from `from` at `offset` after the pointer.
  BREVANE_INLINE void copy_at(size_t offset, const char* from, size_t n) { std::memcpy(p_ + offset, from, n); }

  // The last address a record of kMaxRoom bytes may start at in the
  // sink's room, as a number: it may lie before the room (a record that
  // began with less).  reserve() has made room, so the room's end is an
  // address in the sink's buffer, and no buffer lies in the first kMaxRoom
  // bytes of the address space.
  static BREVANE_INLINE uintptr_t limit_of(const ByteSink& out) {
    return reinterpret_cast<uintptr_t>(out.room_end()) - kMaxRoom;
  }

  ByteSink& out_;
  char* p_;
  uintptr_t limit_;
};

// A value of the score tree narrowed to one byte of the file: 0..255, else the
// conversion fails ("key signature 300 is too large (at most 255)").
inline uint8_t narrow_to_byte(int64_t v, const char* what) {
  if (static_cast<uint64_t>(v) > 255) fail_outside_byte(v, what);  // a negative value too: one test
  return static_cast<uint8_t>(v);
}

}  // namespace brevane
