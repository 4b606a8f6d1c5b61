// A reader over a text held in memory, for the reader's tests, and the one
// door into the reader's private state that the tests use.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "ABC_Parser/ABC_Parser.h"

namespace brevane {

// The reader's parts and its private readers, for tests that check one
// reader at a time.
class ReaderTestAccess {
 public:
  explicit ReaderTestAccess(AbcReader& reader) : r_(reader) {}

  Cursor& cursor() const { return r_.cursor_; }
  FieldsInForce& fields() const { return r_.fields_; }
  FileDefaults& defaults() const { return r_.defaults_; }
  PendingTexts& pending() const { return r_.pending_; }
  CarriedState& carried() const { return r_.carried_; }
  ChordNotes& chord() const { return r_.chord_; }

  void read_tune() const { r_.read_tune(); }
  void read_element() const { r_.layer_ ? r_.read_element<true>() : r_.read_element<false>(); }
  void read_chord_or_rest() const { r_.layer_ ? r_.read_chord_or_rest<true>() : r_.read_chord_or_rest<false>(); }
  void read_annotations() const { r_.layer_ ? r_.read_annotations<true>() : r_.read_annotations<false>(); }
  int16_t read_octave_marks() const { return r_.read_octave_marks(); }
  int16_t read_pitch() const { return r_.read_pitch(); }
  int16_t read_length() const { return r_.read_length(); }
  void read_head(int i) const { r_.read_head(i); }
  // The tempo the current system would get.
  int16_t system_tempo() const { return brevane::system_tempo(r_.fields_.tempo, r_.fields_.unit_length.length); }

 private:
  AbcReader& r_;
};

// Hands the input on in small pieces of varying size (1 to `largest` bytes),
// so that lines cross the reader's blocks at every position; it cannot go
// back, as a pipe cannot.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string data, unsigned seed, size_t largest = 23)
      : data_(std::move(data)), rng_(seed), largest_(largest) {}
  size_t read(char* buf, size_t cap) override {
    const size_t n = std::min({data_.size() - pos_, cap, static_cast<size_t>(1 + rng_() % largest_)});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  std::mt19937 rng_;
  size_t largest_;
};

struct Reader {
  explicit Reader(std::string text, bool debug = false, bool extended = false)
      : input(std::move(text)), src(input), reader(score, console, ConversionOptions{debug, extended}, warnings) {
    reader.open(src);
  }
  // A reader standing on the first character of `line`.
  static std::unique_ptr<Reader> at(const std::string& line) {
    auto r = std::make_unique<Reader>(line);
    r->p.cursor().next_line();
    return r;
  }
  std::string input;
  MemorySource src;
  ScoreData score;
  MemorySink console;
  Warnings warnings;
  AbcReader reader;
  ReaderTestAccess p{reader};
  // The console so far, with the echo of what the current line has given.
  std::string echo() const {
    p.cursor().flush_echo();
    return std::string(console.bytes());
  }
};

}  // namespace brevane
