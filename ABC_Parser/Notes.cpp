// The small readers of one note: accidentals and the accidental memory of the
// bar, octave marks, the note letter, and quoted annotations.
#include "ABC_Parser.h"

namespace brevane {

void BarAccidentals::read(Cursor& c) {
  int marks = 0;
  for (;;) {
    if (c.current() == '^')
      ++marks;
    else if (c.current() == '_')
      --marks;
    else if (c.current() == '=')
      marks = 16;  // marks after a natural count on from 16
    else
      break;
    c.advance();
  }
  pending = note_reading::accidental_of(marks);
}

int16_t BarAccidentals::apply_pending(int d, int16_t key_signature) {
  switch (pending) {
    case Accidental::None:
      break;
    case Accidental::Flat:
      in_force[d] = 8;
      break;
    case Accidental::DoubleFlat:
      in_force[d] = 0;
      break;
    case Accidental::Sharp:
      in_force[d] = 24;
      break;
    case Accidental::DoubleSharp:
      in_force[d] = 32;
      break;
    case Accidental::Natural:
      // A natural cancels an accidental of the bar; on an unaltered degree it
      // takes the direction of the key signature, whatever the degree.
      if (in_force[d] != 16)
        in_force[d] = 16;
      else if (key_signature > 7)
        in_force[d] = 8;
      else if (key_signature < 7)
        in_force[d] = 24;
      else
        in_force[d] = 16;
      break;
  }
  pending = Accidental::None;
  return in_force[d];
}

int16_t AbcReader::read_octave_marks() {
  int16_t octaves = 0;
  for (;;) {
    if (cursor_.current() == '\'')
      ++octaves;
    else if (cursor_.current() == ',')
      --octaves;
    else
      return octaves;
    cursor_.advance();
  }
}

int16_t AbcReader::read_pitch() {
  int degree = note_reading::kLetters.degree[static_cast<unsigned char>(cursor_.current())];
  carried_.last_head_failed = degree == note_reading::kNoLetter;
  if (carried_.last_head_failed) degree = 0;
  cursor_.advance();  // consumed whether or not it was a note letter
  const int octaves = read_octave_marks();
  return checked_int16(7 * octaves + degree - fields_.key.step_offset, "pitch");
}

void AbcReader::read_annotations() {
  while (cursor_.current() == '"') {
    cursor_.advance();  // the opening quote
    const std::string_view rest = cursor_.rest_of_line();
    const size_t close = rest.find('"');
    // Without a closing quote the text runs to the end of the line.
    const size_t n = close == std::string_view::npos ? rest.size() : close;
    // Past the text and the closing quote (to the end of the line without
    // one); the line stays where it is, so `rest` still holds the text.
    cursor_.advance_to(cursor_.position() + static_cast<int>(n) + (close != std::string_view::npos ? 1 : 0));

    DrawObject& t = score_.add_draw_object(DrawObjectKind::SimpleText);
    t.text.assign(rest.data(), n);
    t.font = Font::Times10;
    t.align = 1;
    t.dx = 20;
    t.dy = -100;
  }
}

void AbcReader::tell_pitch_out_of_range(int pitch) {
  if (warnings_.told(WarningKind::PitchOutOfRange)) return;
  warnings_.add(WarningKind::PitchOutOfRange,
                "pitch " + std::to_string(pitch) + " does not fit in the score file (-64 to 63); the note is misread",
                cursor_.line_number(), cursor_.column());
}

}  // namespace brevane
