// The readers of a note head and a note length: inline, as they run for
// every note read.  Included at the end of ABC_Parser.h.
#pragma once

namespace brevane {

// The same as carried_.accidentals.read(), read_pitch() and
// carried_.accidentals.apply() in turn, storing the head in entry i of the
// chord, for a head that starts at position q of the line; gives the
// position after it.  The line is read through a local index (the bytes
// after the line are 0, which no mark or letter is), and the cursor is not
// moved: the caller moves it once, unless a failure does first, to where
// those readers would leave it.
BREVANE_INLINE int AbcReader::scan_head(int q, int i) {
  const char* line = cursor_.line();
  int marks = 0;
  for (;; ++q) {
    const char c = line[q];
    if (c == '^')
      ++marks;
    else if (c == '_')
      --marks;
    else if (c == '=')
      marks = 16;
    else
      break;
  }
  carried_.accidentals.pending = note_reading::accidental_of(marks);

  // The letter is consumed whether or not it is a note letter (a letter is
  // never the 0 after the line, so the cursor is inside it then).
  int degree = note_reading::kLetters.degree[static_cast<unsigned char>(line[q])];
  if (degree != note_reading::kNoLetter) {
    carried_.last_head_failed = false;
    ++q;
  } else {
    carried_.last_head_failed = true;
    degree = 0;
    if (q < cursor_.length()) ++q;
  }
  return scan_octaves(q, i, degree);
}

// scan_head() for a head that is a note letter of degree `degree` at
// position q - 1, with no accidental before it.
BREVANE_INLINE int AbcReader::scan_plain_head(int q, int i, int degree) {
  carried_.accidentals.pending = Accidental::None;
  carried_.last_head_failed = false;
  return scan_octaves(q, i, degree);
}

// The rest of scan_head(): the octave marks at position q, the pitch and its
// alteration value.
BREVANE_INLINE int AbcReader::scan_octaves(int q, int i, int degree) {
  const char* line = cursor_.line();
  int octaves = 0;
  for (;; ++q) {
    const char c = line[q];
    if (c == '\'')
      ++octaves;
    else if (c == ',')
      --octaves;
    else
      break;
  }
  const int p = 7 * octaves + degree - fields_.key.step_offset;
  if (p < INT16_MIN || p > INT16_MAX) {
    cursor_.advance_to(q);
    checked_int16(p, "pitch");
  }
  const int16_t pitch = static_cast<int16_t>(p);
  chord_.pitch[i] = keep_low_byte(pitch);  // the pitch byte keeps its low eight bits
  const int16_t value = carried_.accidentals.apply(pitch, fields_.key.signature);
  if (value < 0 || value > 255) {
    cursor_.advance_to(q);
    checked_byte(value, "alteration value");
  }
  chord_.alteration[i] = static_cast<uint8_t>(value);
  return q;
}

BREVANE_INLINE void AbcReader::read_head(int i) { cursor_.advance_to(scan_head(cursor_.position(), i)); }

// A number of up to four digits is read through a local index; a longer one,
// which may not fit, is left to read_number(), which names it when it does not.
BREVANE_INLINE int32_t AbcReader::read_number_at(int& q) {
  const char* line = cursor_.line();
  int end = q;
  int32_t v = 0;
  while (end < q + 4 && note_reading::digit(line[end])) {
    v = v * 10 + (line[end] - '0');
    ++end;
  }
  if (note_reading::digit(line[end])) {
    cursor_.advance_to(q);
    v = cursor_.read_number();
    q = cursor_.position();
    return v;
  }
  q = end;
  return v;
}

// read_length() for the marks at position q of the line; q moves past them.
// The cursor is moved only before a failure (to q); else the caller moves it.
BREVANE_INLINE int16_t AbcReader::scan_length(int& q) {
  const char* line = cursor_.line();
  int32_t multiplier = 1;
  if (note_reading::digit_1_to_9(line[q])) multiplier = read_number_at(q);
  int32_t divisor = 1;
  if (line[q] == '/') {
    ++q;
    if (note_reading::digit_1_to_9(line[q]))
      divisor = read_number_at(q);
    else
      divisor = 2;
  }
  const int32_t scaled = multiplier * fields_.unit_length.length;
  const int32_t length = divisor == 1 ? scaled : scaled / divisor;  // most notes have no divisor
  if (length > INT16_MAX) {
    cursor_.advance_to(q);
    fail_int16(length, "note length");
  }
  return static_cast<int16_t>(length);
}

BREVANE_INLINE int16_t AbcReader::read_length() {
  int q = cursor_.position();
  const int16_t length = scan_length(q);
  cursor_.advance_to(q);
  return length;
}

// A head and its length marks, with one move of the cursor.
BREVANE_INLINE int16_t AbcReader::read_head_and_length(int i) {
  int q = scan_head(cursor_.position(), i);
  const int16_t length = scan_length(q);
  cursor_.advance_to(q);
  return length;
}

}  // namespace brevane
