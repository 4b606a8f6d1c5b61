// The fields that stay in force from line to line: unit note length (L:),
// meter (M:), tempo (Q:) and key (K:), and the count of the bar being read.
//
// Each field reader starts on the field's letter, passes it and its colon and
// leaves the cursor on the first character it does not take.  Lengths are
// counted in 1/256 of a whole note.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "Cursor.h"

namespace brevane {

struct Meter;

// The unit note length ("L:").
struct UnitNoteLength {
  int16_t length = 0;
  bool set_by_field = false;  // an L field has set it: the meter no longer decides it

  void reset() {
    length = 0;
    set_by_field = false;
  }
  void start_from(const UnitNoteLength& file_default) { *this = file_default; }
  void read(Cursor& c);
  // The length a meter implies (an eighth, or a sixteenth below 3/4), unless
  // an L field has set one.
  void take_from_meter(const Meter& m);
};

// The meter ("M:").  A denominator of 0 is a free meter ("M:none").
struct Meter {
  int16_t numerator = 0;
  int16_t denominator = 0;
  bool alla_breve = false;
  bool changed = false;  // read, and the score has not received it yet
  int line = 0;          // where its numerator was read (for the writer's failures)
  int column = 0;

  void reset() {
    numerator = 4;
    denominator = 4;
    alla_breve = false;
    changed = false;
  }
  void start_from(const Meter& file_default) {
    *this = file_default;
    changed = false;
  }
  void read(Cursor& c);
};

// The tempo ("Q:"): beats_per_minute beats of beat_numerator/beat_denominator
// of a whole note.
struct Tempo {
  int16_t beat_numerator = 0;
  int16_t beat_denominator = 0;
  int16_t beats_per_minute = 0;
  bool absolute = false;  // the beat is given; otherwise it is the unit note length
  bool changed = false;   // nothing sets it: a tempo is taken at the end of every music line

  void reset() {
    beats_per_minute = 120;
    beat_numerator = 1;
    beat_denominator = 4;
    absolute = true;
  }
  void start_from(const Tempo& file_default) { *this = file_default; }
  void read(Cursor& c);
};

// The tempo a system is given: quarter notes per minute.
int16_t system_tempo(const Tempo& tempo, int16_t unit_length);

// system_tempo() of the last tempo and unit length asked for, kept: most
// music lines have those of the line before.  A tempo the score cannot hold
// fails before anything is kept.
class SystemTempo {
 public:
  int16_t of(const Tempo& tempo, int16_t unit_length) {
    if (!same(tempo, unit_length)) [[unlikely]] work_out(tempo, unit_length);
    return value_;
  }

 private:
  // The tempo is compared whole: its bytes are its fields.
  static_assert(std::has_unique_object_representations_v<Tempo>);
  bool same(const Tempo& t, int16_t unit_length) const {
    return known_ && unit_length == unit_length_ && std::memcmp(&t, &tempo_, sizeof t) == 0;
  }
  // Out of line: few lines change them.
  [[gnu::noinline]] void work_out(const Tempo& tempo, int16_t unit_length);

  Tempo tempo_;
  int16_t unit_length_ = 0;
  int16_t value_ = 0;
  bool known_ = false;
};

// The key ("K:"): the key signature (7 + sharps, 7 - flats) and the step
// offset from which pitch numbers are counted (the diatonic step, 0 for C to
// 6 for B, of the major key the field names or implies).
struct Key {
  static constexpr int8_t kNone = 127;
  int16_t signature = 7;
  int16_t step_offset = 0;
  // The extended reading: the key's accidentals of its own ("K:D ^g",
  // "K:C exp ^f ^c"), in semitones per letter C .. B, kNone where the
  // signature holds.  The plain reading leaves them all kNone.
  int8_t own[7] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone};
  bool has_own = false;  // some letter of `own` holds one

  // `inline_field`: the value of "[K:...]", where a "]" ends it.
  void read(Cursor& c, bool inline_field = false);
  // The accidentals of a K: field's value (after "K:"), for the extended
  // reading; a value without a key letter keeps those in force.
  void read_own_accidentals(std::string_view value);
};

// The length of the notes and rests since the last bar line.
struct BarCount {
  int16_t filled = 0;

  void add(int16_t length, bool grace) {
    if (grace) return;
    // The count only tells whether a bar is incomplete: past 32767 it stays
    // there (a length is never negative).
    const int32_t sum = int32_t{filled} + length;
    filled = sum > INT16_MAX ? INT16_MAX : static_cast<int16_t>(sum);
  }
  // The bar is not full yet (nothing is known for a free meter).
  bool incomplete(const Meter& meter) const;
  // The same for a bar of `full` units; a free meter's bar is of 0.
  bool incomplete_of(int32_t full) const { return incomplete_of(full, filled); }
  // The same for a count that has not stopped at 32767 (`full` is never
  // more).
  static bool incomplete_of(int32_t full, int32_t count) { return full > count && count > 0; }
  // The count of a sum of lengths that did not stop at 32767.
  static BarCount of(int32_t sum) { return BarCount{static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : sum)}; }
  // The length of a full bar of `meter`, 0 for a free meter.
  static int32_t full_bar(const Meter& meter) {
    return meter.denominator == 0 ? 0 : int32_t{256 / meter.denominator} * meter.numerator;
  }
};

}  // namespace brevane
