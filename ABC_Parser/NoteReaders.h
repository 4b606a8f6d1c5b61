// The readers of a note head and a note length: inline, as they run for
// every note read.  Included at the end of ABC_Parser.h.
#pragma once

namespace brevane {

static_assert(Key::kNone == BarAccidentals::kNotWritten, "a key's own accidental and the bar's share their 'none'");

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

// The octave marks at position q of `line`: "'" counts +1, "," -1; q moves
// past them.
BREVANE_INLINE int scan_octave_marks(const char* line, int& q) {
  int octaves = 0;
  for (;; ++q) {
    const char c = line[q];
    if (c == '\'')
      ++octaves;
    else if (c == ',')
      --octaves;
    else
      return octaves;
  }
}

// The rest of scan_head(): the octave marks at position q, the pitch and its
// alteration value.
BREVANE_INLINE int AbcReader::scan_octaves(int q, int i, int degree) {
  const char* line = cursor_.line();
  const int octaves = scan_octave_marks(line, q);
  // The clef's offset keeps the note's sound under any clef (0 but in the
  // extended reading).
  const int p = 7 * octaves + degree - fields_.key.step_offset + fields_.clef.pitch_offset;
  if (p < INT16_MIN || p > INT16_MAX) {
    cursor_.advance_to(q);
    checked_int16(p, "pitch");
  }
  const int16_t pitch = static_cast<int16_t>(p);
  if (pitch < -64 || pitch > 63) [[unlikely]] tell_pitch_out_of_range(pitch);
  chord_.pitch[i] = keep_low_byte(pitch);  // the pitch byte keeps its low eight bits
  const int16_t value =
      carried_.accidentals.apply(pitch, fields_.key.signature, fields_.key.step_offset, fields_.key.own, fields_.key.has_own);
  if (value < 0 || value > 255) {
    cursor_.advance_to(q);
    checked_byte(value, "alteration value");
  }
  chord_.alteration[i] = static_cast<uint8_t>(value);
  return q;
}

BREVANE_INLINE void AbcReader::read_head(int i) { cursor_.advance_to(scan_head(cursor_.position(), i)); }

// A number that starts with a digit at position q: one of up to four digits
// is read through a local index; a longer one, which may not fit, is left to
// read_number(), which names it when it does not.
BREVANE_INLINE int32_t AbcReader::read_number_at(int& q) {
  const char* line = cursor_.line();
  // Most numbers of a note are one digit.
  if (!note_reading::digit(line[q + 1])) return line[q++] - '0';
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

// read_length() for the marks at position q of the line, scaling `base`; q
// moves past them.  The cursor is moved only before a failure (to q); else
// the caller moves it.
BREVANE_INLINE int16_t AbcReader::scan_length(int& q, int16_t base) {
  const char* line = cursor_.line();
  int32_t multiplier = 1;
  if (note_reading::digit_1_to_9(line[q])) multiplier = read_number_at(q);
  int32_t divisor = 1;
  if (line[q] == '/') {
    ++q;
    if (note_reading::digit_1_to_9(line[q])) {
      divisor = read_number_at(q);
    } else {
      divisor = line[q] == '/' ? slash_run_divisor(q) : 2;
    }
  }
  const int32_t scaled = multiplier * base;
  const int32_t length = divisor == 1 ? scaled : scaled / divisor;  // most notes have no divisor
  if (length > INT16_MAX) {
    cursor_.advance_to(q);
    note_reading::fail_too_long();
  }
  return static_cast<int16_t>(length);
}

BREVANE_INLINE int16_t AbcReader::scan_length(int& q) { return scan_length(q, fields_.unit_length.length); }

BREVANE_INLINE int16_t AbcReader::read_length() { return read_length(fields_.unit_length.length); }

BREVANE_INLINE int16_t AbcReader::read_length(int16_t base) {
  int q = cursor_.position();
  const int16_t length = scan_length(q, base);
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

// A note that begins with its letter (of degree `degree`): no decoration,
// bracket or accidental.  The same as read_chord_or_rest() for it.
template <bool kLayer>
BREVANE_INLINE void AbcReader::read_plain_note(int degree) {
  chord_.count = 1;
  int q = scan_plain_head(cursor_.position() + 1, 0, degree);
  const int16_t length = scan_length(q);
  cursor_.advance_to(q);
  finish_chord_or_rest<kLayer>(length, false, 0);
}

// A run of common notes from the cursor, a note letter of degree `degree`:
// notes that are a letter, octave marks and length marks, nothing before
// them and no tie or broken rhythm after them, with spaces and annotations
// between them, and plain bar lines.  Each is read as read_plain_note()
// reads it, and a bar line as the element reader does; what stays the same
// over the run (the key, the clef, the unit length, the bar's full length)
// is looked up once, and what the run's notes leave unchanged (no staccato,
// tuplet or broken rhythm waits for a note, no grace group is open) is
// tested once.  A note that needs more (a pitch
// beyond the file's, a note too long, a tie after it) is finished as every
// note is, and ends the run.
template <bool kLayer>
BREVANE_INLINE void AbcReader::read_plain_notes(int degree) {
  // A line holds at most kMaxLine notes: where the voice has room for that
  // many more, no note of the run can fail, and the plain reading moves the
  // cursor once, at the run's end (or where a note hands over).
  Voice* voice = score_.current_voice();
  if (carried_.articulation_waiting != 0 || carried_.tuplet_notes_left > 0 ||
      carried_.completes_broken_rhythm || carried_.in_grace_group || voice == nullptr ||
      voice->note_objects.count > INT16_MAX - Cursor::kMaxLine) {
    read_plain_note<kLayer>(degree);
    return;
  }
  const char* line = cursor_.line();
  const int steps = fields_.clef.pitch_offset - fields_.key.step_offset;
  const int16_t unit = fields_.unit_length.length;
  // No accidental stands before these notes: the bar's and the key's own
  // decide, and most bars and keys have none.
  bool as_signature = !carried_.accidentals.any_written && !fields_.key.has_own;
  carried_.accidentals.pending = Accidental::None;
  carried_.last_head_failed = false;
  carried_.broken_rhythm = 0;
  // The bar's count, kept here over the run: a line's notes cannot take it
  // past an int32_t, so it stops at 32767 only where the run hands it on.
  int32_t bar = carried_.bar.filled;
  // The plain bar lines between the notes are taken too, where the meter's
  // bar length fits (else the bar line names it, as it fails).
  const int32_t full_bar = BarCount::full_bar(fields_.meter);
  const bool bars_in_run = full_bar >= INT16_MIN && full_bar <= INT16_MAX;
  ScoreData& score = score_;  // held here: the note's bytes may be any of the reader's
  int q = cursor_.position();
  // The last note read, for chord_ where the run ends.
  uint8_t pitch_byte = 0;
  uint8_t alteration = 0;
  auto last_note = [&] {
    ChordNotes note;
    note.count = 1;
    note.pitch[0] = pitch_byte;
    note.alteration[0] = alteration;
    return note;
  };
  for (;;) {
    const int start = q;
    ++q;  // the letter
    int pitch = degree + steps;
    if (line[q] == '\'' || line[q] == ',') pitch += 7 * scan_octave_marks(line, q);
    if (pitch < -64 || pitch > 63) [[unlikely]] {
      carried_.bar = BarCount::of(bar);
      cursor_.advance_to(start);
      read_plain_note<kLayer>(degree);
      return;
    }
    pitch_byte = static_cast<uint8_t>(pitch);
    alteration = static_cast<uint8_t>(
        as_signature ? 16
                     : carried_.accidentals.apply(static_cast<int16_t>(pitch), fields_.key.signature,
                                                  fields_.key.step_offset, fields_.key.own, fields_.key.has_own));
    const int16_t length = scan_length(q, unit);
    if (length >= (kLayer ? 512 : 1024) || note_reading::kTieOrBrokenRhythm.is[static_cast<unsigned char>(line[q])]) [[unlikely]] {
      carried_.bar = BarCount::of(bar);
      cursor_.advance_to(q);
      chord_ = last_note();
      finish_chord_or_rest<kLayer>(length, false, 0);
      return;
    }
    NoteObject& o = score.add_note_in_room(*voice, pitch_byte, alteration, length);  // its tuplet mark and articulation are 0 already
    // The layer, where it waits for a note, hears of it where the cursor
    // stands after it, as of every other; it may put texts on the note.
    if constexpr (kLayer) {
      if (layer_->waits_for_note()) [[unlikely]] {
        cursor_.advance_to(q);
        layer_->note_appended(o);
      }
    }
    // The texts read before the note go to it.
    if (score.pending_draw_objects().count > 0) [[unlikely]] attach_pending_to(o, q);
    bar += length;
    while (line[q] == ' ') ++q;
    // A plain bar line only marks an incomplete bar; it always ends the bar
    // and the accidentals written in it.
    if (line[q] == '|' && bars_in_run && note_reading::plain_bar_line_ends_at(line[q + 1])) {
      if (BarCount::incomplete_of(full_bar, bar)) score_.add_bar_line(BarLine::Single);
      ++q;
      if constexpr (kLayer) {
        // The layer hears of it past the "|", before the bar starts again;
        // where it ends an overlay there, the notes after it go to another
        // voice, and the run ends.
        cursor_.advance_to(q);
        carried_.bar = BarCount::of(bar);
        layer_->bar_line();
      }
      bar = 0;
      carried_.accidentals.reset();
      as_signature = !fields_.key.has_own;
      if constexpr (kLayer) {
        if (score_.current_voice() != voice) [[unlikely]] break;
      }
      while (line[q] == ' ') ++q;
    }
    // Annotations between the notes, as chord names stand before them, wait
    // for the next note.
    if (line[q] == '"') {
      q = scan_annotations<kLayer>(q);
      while (line[q] == ' ') ++q;
    }
    degree = note_reading::kLetters.degree[static_cast<unsigned char>(line[q])];
    if (degree == note_reading::kNoLetter) break;
  }
  carried_.bar = BarCount::of(bar);
  chord_ = last_note();
  cursor_.advance_to(q);
}

// The drawing objects waiting for a note go to the last note object.
// `end` is the position after the element.
BREVANE_INLINE void AbcReader::attach_pending_to_last(int end) {
  NoteObject* last = score_.last_note_object();
  if (last != nullptr) attach_pending_to(*last, end);
}

// The same for `o`, the last note object.
BREVANE_INLINE void AbcReader::attach_pending_to(NoteObject& o, int end) {
  score_.attach_pending_draw_objects(&o);
  if (o.draw_objects.count > 255) [[unlikely]] {
    // More than the score file holds on one note: the writer fails there,
    // and names the last character of this element.
    score_.note_place(&o, cursor_.line_number(), end > 0 ? end : 1);
  }
}

// The end of every chord or rest: ties and broken rhythm after it, then the
// note object appended (none for a failed element), the pending drawing
// objects and the tuplet mark given to the last note object, and the length
// counted in the bar.
template <bool kLayer>
BREVANE_INLINE void AbcReader::finish_chord_or_rest(int16_t length, bool is_rest, int16_t articulation) {
  DrawObject* first_tie = nullptr;  // the plain reading's tie after the note, if any
  if (note_reading::kTieOrBrokenRhythm.is[static_cast<unsigned char>(cursor_.current())] ||
      carried_.completes_broken_rhythm) [[unlikely]] {
    length = read_ties_and_broken_rhythm<kLayer>(length, first_tie);
  } else {
    // No tie and no broken rhythm: the length stands as it is.
    carried_.broken_rhythm = 0;
  }
  // A staccato before a slur or grace group of the element before.
  if (carried_.articulation_waiting != 0) [[unlikely]] {
    if (!is_rest) articulation = carried_.articulation_waiting;
    carried_.articulation_waiting = 0;
  }

  // A note longer than the file's longest (a double whole note with its
  // dots) is written as tied ones; the layer has it so from a double whole
  // note on.
  if (length >= (kLayer ? 512 : 1024) && (is_rest || !carried_.last_head_failed)) [[unlikely]] {
    append_long_note(length, is_rest, articulation, first_tie);
  } else if (is_rest) {
    NoteObject& o = score_.add_rest(length);
    if constexpr (kLayer) {
      if (layer_->waits_for_note()) layer_->note_appended(o);
    }
  } else if (!carried_.last_head_failed) [[likely]] {
    NoteObject& o = score_.add_chord(chord_, length, carried_.in_grace_group);
    o.articulation = articulation;
    if constexpr (kLayer) {
      if (layer_->waits_for_note()) layer_->note_appended(o);
    }
  }
  // From here on the last note object is the one just appended or, for a
  // failed element, the last object of the voice.
  NoteObject* last = score_.last_note_object();
  if (score_.pending_draw_objects().count > 0) [[unlikely]] attach_pending_to_last(cursor_.position());
  int16_t tuplet = 0;
  if (carried_.tuplet_notes_left > 0) {
    tuplet = carried_.tuplet_code;
    --carried_.tuplet_notes_left;
  }
  if (last != nullptr) last->tuplet = tuplet;
  carried_.bar.add(length, carried_.in_grace_group);
}

}  // namespace brevane
