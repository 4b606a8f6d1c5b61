// The numeric header fields: unit note length (L:), meter (M:), tempo (Q:),
// and the count of the bar.
#include "Fields.h"

#include <string>

#include "../ScoreData/Failure.h"

namespace brevane {

namespace {

bool digit_1_to_9(char c) { return c >= '1' && c <= '9'; }

}  // namespace

void UnitNoteLength::read(Cursor& c) {
  c.skip(2);
  c.skip_spaces();
  const int32_t numerator = c.read_number();
  if (numerator * 256 > INT16_MAX)
    fail("unit note length numerator " + std::to_string(numerator) + " is too large (at most 127)");
  const int16_t scaled = static_cast<int16_t>(numerator * 256);
  c.advance();  // exactly one character passes as the separator, whatever it is
  const int16_t denominator = c.read_number();
  if (denominator == 0) fail("unit note length without a denominator (or with 0)");
  length = static_cast<int16_t>(scaled / denominator);
  set_by_field = true;
}

void UnitNoteLength::take_from_meter(const Meter& m) {
  if (set_by_field) return;
  if (m.denominator == 0) {
    length = 32;  // a free meter ("M:none", "M:3") gives an eighth
    return;
  }
  // A meter below 0.75 (the denominator is never negative) gives a sixteenth.
  length = 4 * int32_t{m.numerator} < 3 * int32_t{m.denominator} ? 16 : 32;
}

void Meter::read(Cursor& c) {
  c.skip(2);
  c.skip_spaces();
  line = c.line_number();
  column = c.column();
  alla_breve = false;
  changed = true;
  if (c.current() == 'C') {
    c.advance();
    if (c.current() == '|') {  // cut time; the "|" stays current
      numerator = 2;
      denominator = 2;
      alla_breve = true;
    } else {
      numerator = 4;
      denominator = 4;
    }
  } else {
    numerator = c.read_number();
    c.advance();  // one separator character, whatever it is
    denominator = c.read_number();
  }
}

void Tempo::read(Cursor& c) {
  c.skip(2);
  c.skip_spaces();
  reset();
  if (digit_1_to_9(c.current())) {
    beats_per_minute = c.read_number();
    if (c.current() == '/') {  // the number was the numerator of the beat
      absolute = true;
      beat_numerator = beats_per_minute;
      c.advance();
      beat_denominator = c.read_number();
      c.skip(1);  // the "=", or whatever stands there
      beats_per_minute = c.read_number();
    }
  } else if (c.current() == 'C') {
    c.advance();
    if (digit_1_to_9(c.current())) beat_numerator = c.read_number();
    if (c.current() == '/') {
      c.advance();
      if (digit_1_to_9(c.current())) beat_denominator = c.read_number();
    }
    c.advance();
    beats_per_minute = c.read_number();
  }
}

int16_t system_tempo(const Tempo& tempo, int16_t unit_length) {
  const int64_t product = int64_t{tempo.beats_per_minute} * tempo.beat_numerator * 4;
  if (product > INT32_MAX || product < INT32_MIN) fail("tempo " + std::to_string(product) + " is too large");
  if (tempo.beat_denominator == 0) fail("tempo with a beat of denominator 0");
  int64_t t = product / tempo.beat_denominator;
  if (!tempo.absolute) t = t * unit_length / 256;
  return checked_int16(t, "tempo");
}

void SystemTempo::work_out(const Tempo& tempo, int16_t unit_length) {
  value_ = system_tempo(tempo, unit_length);
  tempo_ = tempo;
  unit_length_ = unit_length;
  known_ = true;
}

bool BarCount::incomplete(const Meter& meter) const {
  if (meter.denominator == 0) return false;
  return incomplete_of(checked_int16(full_bar(meter), "bar length"));
}

}  // namespace brevane
