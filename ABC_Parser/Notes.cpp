// The small readers of one note: accidentals, octave marks, the note letter
// and quoted annotations.
#include <string_view>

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

namespace note_reading {

int decoration_end(const char* line, int q, int length) {
  const char mark = line[q];
  if (mark == '!') {
    int j = q + 1;
    while (j < length && line[j] != ' ' && line[j] != '\t' && line[j] != '!' && line[j] != '|') ++j;
    return j > q + 1 && j < length && line[j] == '!' ? j + 1 : -1;
  }
  if (mark != '+') return -1;
  // "+++" is the decoration named "+".
  if (q + 2 < length && line[q + 1] == '+' && line[q + 2] == '+') return q + 3;
  int j = q + 1;
  while (j < length && line[j] != '+') ++j;
  if (j >= length || j == q + 1) return -1;
  static constexpr std::string_view kNames[] = {
      "trill", "T", "lowermordent", "uppermordent", "mordent", "pralltriller", "roll", "turn", "turnx",
      "invertedturn", "invertedturnx", "arpeggio", ">", "accent", "emphasis", "fermata", "invertedfermata",
      "tenuto", "0", "1", "2", "3", "4", "5", "plus", "snap", "slide", "wedge", "upbow", "downbow", "open",
      "thumb", "breath", "pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "ffff", "sfz", "crescendo(",
      "<(", "crescendo)", "<)", "diminuendo(", ">(", "diminuendo)", ">)", "segno", "coda", "D.S.", "D.C.",
      "dacoda", "dacapo", "fine", "shortphrase", "mediumphrase", "longphrase", "trill(", "trill)"};
  const std::string_view name(line + q + 1, static_cast<size_t>(j - q - 1));
  for (std::string_view n : kNames)
    if (n == name) return j + 1;
  return -1;
}

}  // namespace note_reading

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
  return checked_int16(7 * octaves + degree - fields_.key.step_offset + fields_.clef.pitch_offset, "pitch");
}

int32_t AbcReader::slash_run_divisor(int& q) {
  // A run of bare slashes halves the note once more for each further slash
  // (A// is A/4), unless a number follows the run: then the first slash
  // alone counts, as after a written divisor.
  const char* line = cursor_.line();
  int run = q;
  while (line[run] == '/') ++run;
  if (note_reading::digit(line[run])) return 2;
  const int halvings = 1 + run - q;
  q = run;
  if (halvings > 14) {
    cursor_.advance_to(q);
    fail_int16(int64_t{1} << (halvings < 62 ? halvings : 62));
  }
  return int32_t{1} << halvings;
}

// The end of the text of the annotation whose opening quote stands at
// position q of the line: its closing quote, or the line's end where none
// follows.
namespace {
BREVANE_INLINE int annotation_text_end(const char* line, int q, int length) {
  // Texts are short: a loop finds the closing quote sooner than a call.
  int end = q + 1;
  while (end < length && line[end] != '"') ++end;
  return end;
}
}  // namespace

// An annotation's text, as a drawing object waiting for the next note (in
// a queue known to have room for it, where kInRoom).
template <bool kInRoom>
BREVANE_INLINE DrawObject& AbcReader::keep_annotation(std::string_view text) {
  DrawObject& t = kInRoom ? score_.add_draw_object_in_room(DrawObjectKind::SimpleText)
                          : score_.add_draw_object(DrawObjectKind::SimpleText);
  input_.text_code().assign(t.text, text);
  t.font = Font::Times10;
  t.align = 1;
  t.dx = 20;
  t.dy = -100;
  return t;
}

template <bool kLayer>
void AbcReader::read_annotations() {
  while (cursor_.current() == '"') {
    const int q = cursor_.position();
    const int end = annotation_text_end(cursor_.line(), q, cursor_.length());
    // Past the text and the closing quote before it is kept, so that a
    // failure names the place after it; the line stays where it is, so the
    // text is still there.
    cursor_.advance_to(end + 1);
    DrawObject& t = keep_annotation<false>(std::string_view(cursor_.line() + q + 1, static_cast<size_t>(end - q - 1)));
    if constexpr (kLayer) layer_->annotation(t);
  }
}

template <bool kLayer>
int AbcReader::read_annotations_from(int q) {
  cursor_.advance_to(q);
  read_annotations<kLayer>();
  return cursor_.position();
}

template <bool kLayer>
int AbcReader::scan_annotations(int q) {
  // A line holds fewer texts than kMaxLine: where the queue has room for
  // that many more, none of them fails, and the cursor stays.
  if (score_.pending_draw_objects().count > INT16_MAX - Cursor::kMaxLine) [[unlikely]]
    return read_annotations_from<kLayer>(q);
  const char* line = cursor_.line();
  const int length = cursor_.length();
  while (line[q] == '"') {
    const int from = q + 1;
    const int end = annotation_text_end(line, q, length);
    q = end < length ? end + 1 : length;
    DrawObject& t = keep_annotation<true>(std::string_view(line + from, static_cast<size_t>(end - from)));
    if constexpr (kLayer) layer_->annotation(t);  // it places the text, and reads nothing of the line
  }
  return q;
}

template int AbcReader::scan_annotations<false>(int q);
template int AbcReader::scan_annotations<true>(int q);
template void AbcReader::read_annotations<false>();
template void AbcReader::read_annotations<true>();

void AbcReader::tell_pitch_out_of_range(int pitch) {
  if (warnings_.told(WarningKind::PitchOutOfRange)) return;
  warnings_.add(WarningKind::PitchOutOfRange,
                "pitch " + std::to_string(pitch) + " does not fit in the score file (-64 to 63); the note is misread",
                cursor_.line_number(), cursor_.column());
}

}  // namespace brevane
