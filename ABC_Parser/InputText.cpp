#include "InputText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevane {

namespace {

constexpr size_t kBlock = size_t{1} << 16;

// The index of the first byte of p[i .. n) beyond ASCII, n where there is
// none: many bytes at a time, since most text is ASCII.
size_t ascii_end(const unsigned char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const auto high_bits = [p](size_t at) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))));
  };
  while (i + 64 <= n && (high_bits(i) | high_bits(i + 16) | high_bits(i + 32) | high_bits(i + 48)) == 0) i += 64;
  while (i + 16 <= n) {
    const unsigned m = high_bits(i);
    if (m != 0) return i + static_cast<size_t>(std::countr_zero(m));
    i += 16;
  }
#endif
  for (uint64_t w; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    if ((w & 0x8080808080808080ull) != 0) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Strict UTF-8, as the Unicode standard defines it: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF; fed in pieces.
class Utf8Check {
 public:
  // False once the bytes so far cannot begin valid UTF-8.
  bool feed(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      if (need_ > 0) {
        if (b < lo_ || b > hi_) return bad();
        lo_ = 0x80;
        hi_ = 0xBF;
        --need_;
        continue;
      }
      if (b < 0x80) {
        i = ascii_end(p, i + 1, n) - 1;  // the ASCII bytes that follow need no look of their own
        continue;
      }
      high_ = true;
      if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
      } else if (b == 0xE0) {
        need_ = 2;
        lo_ = 0xA0;
      } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        need_ = 2;
      } else if (b == 0xED) {
        need_ = 2;
        hi_ = 0x9F;
      } else if (b == 0xF0) {
        need_ = 3;
        lo_ = 0x90;
      } else if (b >= 0xF1 && b <= 0xF3) {
        need_ = 3;
      } else if (b == 0xF4) {
        need_ = 3;
        hi_ = 0x8F;
      } else {
        return bad();
      }
    }
    return true;
  }
  // The whole input was valid UTF-8 and held a character beyond ASCII.
  bool utf8_beyond_ascii() const { return !bad_ && need_ == 0 && high_; }

 private:
  bool bad() {
    bad_ = true;
    return false;
  }
  int need_ = 0;
  unsigned char lo_ = 0x80;
  unsigned char hi_ = 0xBF;
  bool high_ = false;
  bool bad_ = false;
};

// Writes `cp` as UTF-8 at `out`, giving the bytes written (at most 4).
size_t put_utf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

char windows_1252_of(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // The code page's own characters in 0x80 .. 0x9F; it has none of the
  // control characters U+0080 .. U+009F.
  static constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

void TextCode::append_in_code_page(std::string& s, std::string_view more) {
  // The input is valid UTF-8, so each sequence is whole, but for the last
  // one of a line cut short.
  for (size_t i = 0; i < more.size() && s.size() < 255;) {
    const unsigned char b = static_cast<unsigned char>(more[i]);
    if (b < 0x80) {
      s += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (n == 1 || i + n > more.size()) break;  // cut short (or no start of a character)
    uint32_t cp = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(more[i + k]) & 0x3F);
    s += windows_1252_of(cp);
    i += n;
  }
}

void InputText::open(ByteSource& raw) {
  raw_ = &raw;
  // A source that cannot go back is kept for the second reading.
  keep_copy_ = !raw.rewind();
  from_copy_ = false;
  copy_.clear();
  start();

  // The first reading: the text up to its first Ctrl-Z (the end of the
  // input for the reader), through the check.  Once the check has failed
  // nothing more is to be learnt, but a copy still needs every byte.
  Utf8Check check;
  bool valid = true;
  const std::unique_ptr<char[]> block(new char[kBlock]);  // not zeroed: only the bytes read are looked at
  for (;;) {
    size_t n = read(block.get(), kBlock);
    if (n == 0) break;
    const void* stop = std::memchr(block.get(), 26, n);
    if (stop != nullptr) n = static_cast<size_t>(static_cast<const char*>(stop) - block.get());
    if (valid) valid = check.feed(reinterpret_cast<const unsigned char*>(block.get()), n);
    if (stop != nullptr || (!valid && !keep_copy_)) break;
  }
  if (keep_copy_) {
    // The rest of the source, which the reader may still read past a Ctrl-Z.
    while (read_raw(block.get(), kBlock) > 0) {
    }
  }
  code_.from_utf8 = valid && check.utf8_beyond_ascii();

  // The second reading, from the start.
  if (keep_copy_) {
    keep_copy_ = false;
    from_copy_ = true;
    copy_pos_ = 0;
  } else {
    raw.rewind();
  }
  start();
}

size_t InputText::read_raw(char* buf, size_t cap) {
  if (from_copy_) {
    size_t n = copy_.size() - copy_pos_;
    if (n > cap) n = cap;
    std::memcpy(buf, copy_.data() + copy_pos_, n);
    copy_pos_ += n;
    return n;
  }
  const size_t n = raw_->read(buf, cap);
  if (keep_copy_) copy_.append(buf, n);
  return n;
}

void InputText::start() {
  pending_.clear();
  pending_pos_ = 0;
  high_surrogate_ = 0;
  raw_ended_ = false;
  head_pos_ = 0;
  head_len_ = 0;
  // The first three bytes, however the source hands them over.
  while (head_len_ < 3) {
    const size_t n = read_raw(head_ + head_len_, 3 - head_len_);
    if (n == 0) break;
    head_len_ += n;
  }
  const auto byte = [this](size_t i) { return static_cast<unsigned char>(head_[i]); };
  form_ = Form::Bytes;
  if (head_len_ == 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    head_len_ = 0;  // a UTF-8 byte order mark
  } else if (head_len_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    form_ = byte(0) == 0xFF ? Form::Utf16LittleEndian : Form::Utf16BigEndian;
    pending_.assign(head_ + 2, head_len_ - 2);  // the text's first byte, if any
    head_len_ = 0;
  }
}

size_t InputText::read(char* buf, size_t cap) {
  if (form_ != Form::Bytes) return read_utf16(buf, cap);
  if (head_pos_ < head_len_) {
    size_t n = head_len_ - head_pos_;
    if (n > cap) n = cap;
    std::memcpy(buf, head_ + head_pos_, n);
    head_pos_ += n;
    return n;
  }
  return read_raw(buf, cap);
}

size_t InputText::read_utf16(char* buf, size_t cap) {
  size_t out = 0;
  auto put = [&](uint32_t cp) { out += put_utf8(cp, buf + out); };
  while (out + 8 <= cap) {
    if (pending_.size() - pending_pos_ < 2) {
      if (raw_ended_) break;
      // More raw bytes, after the odd one left over.
      pending_.erase(0, pending_pos_);
      pending_pos_ = 0;
      const size_t had = pending_.size();
      pending_.resize(had + kBlock);
      const size_t n = read_raw(pending_.data() + had, kBlock);
      pending_.resize(had + n);
      if (n == 0) raw_ended_ = true;
      continue;
    }
    const unsigned char b0 = static_cast<unsigned char>(pending_[pending_pos_]);
    const unsigned char b1 = static_cast<unsigned char>(pending_[pending_pos_ + 1]);
    pending_pos_ += 2;
    const uint32_t u = form_ == Form::Utf16LittleEndian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    if (high_surrogate_ != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        put(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (u - 0xDC00));
        high_surrogate_ = 0;
        continue;
      }
      put(0xFFFD);
      high_surrogate_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      high_surrogate_ = u;
    else if (u >= 0xDC00 && u <= 0xDFFF)
      put(0xFFFD);
    else
      put(u);
  }
  // At the end an unpaired high surrogate is U+FFFD; an odd last byte is
  // dropped.
  if (raw_ended_ && pending_.size() - pending_pos_ < 2 && high_surrogate_ != 0 && out + 4 <= cap) {
    put(0xFFFD);
    high_surrogate_ = 0;
  }
  return out;
}

}  // namespace brevane
