// Note elements and body elements of a music line.
//
// read_element() reads one element of a music line; whatever no other
// element claims is handed to read_chord_or_rest(), which appends one chord
// or rest.  Characters that are not notes at all end up there too: such a
// failed element appends nothing, but still hands the pending drawing
// objects to the last note object, overwrites its tuplet mark and counts its
// length.
#include "ABC_Parser.h"

namespace brevane {

template <bool kLayer>
void AbcReader::read_chord_or_rest() {
  const int degree = note_reading::kLetters.degree[static_cast<unsigned char>(cursor_.current())];
  if (degree != note_reading::kNoLetter) {
    read_plain_note<kLayer>(degree);
    return;
  }
  int16_t length = fields_.unit_length.length;
  bool is_rest = false;
  int16_t articulation = 0;
  chord_.count = 0;
  if (!read_decorated_chord_or_rest<kLayer>(length, is_rest, articulation)) {
    // A slur or grace group after the marks: they wait for its note.
    if (articulation != 0) carried_.articulation_waiting = articulation;
    return;
  }
  finish_chord_or_rest<kLayer>(length, is_rest, articulation);
}

template <bool kLayer>
bool AbcReader::read_decorated_chord_or_rest(int16_t& length, bool& is_rest, int16_t& articulation) {
  Cursor& c = cursor_;
  // Decorations; a space ends the run.  An annotation among them is read as
  // one before them would be, and the run goes on; a slur or a grace group
  // after them ends the element before any note.
  for (;;) {
    if (!note_reading::kDecorations.is[static_cast<unsigned char>(c.current())]) {
      if (c.current() == '"') {
        read_annotations<kLayer>();
        continue;
      }
      if (c.current() == '(' || c.current() == '{') return false;
      // "!name!" and "+name+" among them are passed over whole.
      if (!skip_decoration<kLayer>()) break;
      continue;
    }
    char glyph;
    if (c.current() == '.') {  // staccato
      articulation = 1;
      c.advance();
      continue;
    } else if (c.current() == 'u') {  // up-bow
      glyph = 'Z';
    } else if (c.current() == 'v') {  // down-bow
      glyph = 'Y';
    } else if (c.current() == '~') {  // roll
      glyph = 'w';
    } else {
      break;
    }
    DrawObject& d = score_.add_draw_object(DrawObjectKind::SimpleText);
    d.text.assign(1, glyph);
    d.font = Font::MusicSymbols12;
    d.align = 1;
    d.dx = 20;
    d.dy = -150;
    if constexpr (kLayer) layer_->sign();
    c.advance();
  }

  if (c.current() == '[') {
    // A chord: every pass takes exactly one character as a head, so a space
    // or any other character inside the brackets is a head too.
    c.advance();
    bool tied_inside = false;
    while (c.current() != ']' && c.rest_length() > 0) {
      // Annotations and decorations before a head, and after them perhaps
      // the closing bracket.
      for (;;) {
        if (c.current() == '"')
          read_annotations<kLayer>();
        else if (!skip_decoration<kLayer>())
          break;
      }
      if (c.current() == ']' || c.rest_length() == 0) break;
      if (chord_.count < ChordNotes::kMaxNotes) {
        length = read_head_and_length(chord_.count++);
      } else {
        read_head_beyond_eight();  // the eight highest stay
        length = read_length();
      }
      // The extended reading takes a tie after a head ([c-e]) as a tie of
      // the chord (the file ties all of a chord's notes or none).
      if (kLayer && c.current() == '-') {
        c.advance();
        if (!tied_inside) layer_->tie();
        tied_inside = true;
      }
    }
    if (c.current() == ']') {
      c.advance();
      // Length marks after the bracket scale the chord as a note's scale the
      // unit length: [CE]2 is twice as long as [CE].
      if (note_reading::digit_1_to_9(c.current()) || c.current() == '/') length = read_length(length);
    }
    // Brackets that hold no head are no chord but a failed element.
    if (chord_.count == 0) carried_.last_head_failed = true;
  } else {
    c.skip_spaces();
    if (c.current() == 'z') {
      is_rest = true;
      c.advance();
      length = read_length();
    } else {
      chord_.count = 1;
      length = read_head_and_length(0);
    }
  }
  return true;
}

void AbcReader::read_head_beyond_eight() {
  warnings_.add(WarningKind::ChordTooLarge, "chord of more than 8 notes; its 8 highest are kept", cursor_.line_number(),
                cursor_.column());
  // The new head takes the place of the lowest one, unless it is lower still.
  int lowest = 0;
  for (int i = 1; i < ChordNotes::kMaxNotes; ++i)
    if (static_cast<int8_t>(chord_.pitch[i]) < static_cast<int8_t>(chord_.pitch[lowest])) lowest = i;
  const uint8_t pitch = chord_.pitch[lowest];
  const uint8_t alteration = chord_.alteration[lowest];
  read_head(lowest);
  if (static_cast<int8_t>(chord_.pitch[lowest]) <= static_cast<int8_t>(pitch)) {
    chord_.pitch[lowest] = pitch;
    chord_.alteration[lowest] = alteration;
  }
}

void AbcReader::append_long_note(int16_t length, bool is_rest, int16_t articulation, DrawObject* first_tie) {
  if (length >= 1024)
    warnings_.add(WarningKind::NoteTooLong, "note longer than a double whole note; written as tied notes",
                  cursor_.line_number(), cursor_.column());
  // Whole notes, and the rest at the end (readers take a double whole note
  // for a whole one); the drawing objects go to the first, but for the tie
  // written after the note, which ties the last, and the tuplet mark goes to
  // the last.
  const Queue<DrawObject> ties = score_.split_pending_draw_objects(first_tie);
  int remaining = length;
  bool first = true;
  while (remaining > 0) {
    const int part = remaining >= 512 ? 256 : remaining;
    NoteObject& o = is_rest ? score_.add_rest(static_cast<int16_t>(part))
                            : score_.add_chord(chord_, static_cast<int16_t>(part), carried_.in_grace_group);
    if (!is_rest) {
      o.articulation = articulation;
      if (!first) o.tie |= 1;
      if (remaining > part) o.tie |= 2;
    }
    // The layer hears of it while the pending objects wait for it, as of
    // every other note.
    if (layer_ && layer_->waits_for_note()) layer_->note_appended(o);
    if (first) score_.attach_pending_draw_objects(&o);
    first = false;
    remaining -= part;
  }
  score_.attach_draw_objects(score_.last_note_object(), ties);
}

template <bool kLayer>
int16_t AbcReader::read_ties_and_broken_rhythm(int16_t length, DrawObject*& first_tie) {
  Cursor& c = cursor_;
  // A tie may stand before or after the broken-rhythm marks: a slur over one
  // note, but where the layer takes it.
  // (Called only where a "-" is current; the test stays in line.)
  auto tie = [this, &c, &first_tie] {
    c.advance();
    if constexpr (kLayer) {
      layer_->tie();  // the layer makes the tie of a long note's last part itself
      (void)first_tie;
    } else {
      DrawObject& d = score_.add_draw_object(DrawObjectKind::Slur);
      d.slur_span = 1;
      if (first_tie == nullptr) first_tie = &d;
    }
  };
  if (c.current() == '-') tie();

  // Broken rhythm: this element's own marks win over completing the previous
  // element's pair.
  int16_t& broken = carried_.broken_rhythm;
  if (c.current() == '<' || c.current() == '>') {
    broken = 0;
    while (c.current() == '>') {
      broken = checked_int16(broken + 1, "broken rhythm");
      c.advance();
    }
    while (c.current() == '<') {
      broken = checked_int16(broken - 1, "broken rhythm");
      c.advance();
    }
    carried_.completes_broken_rhythm = true;
  } else if (carried_.completes_broken_rhythm) {
    carried_.completes_broken_rhythm = false;
    broken = checked_int16(-static_cast<int32_t>(broken), "broken rhythm");
  } else {
    broken = 0;
  }
  {
    const int32_t v = length;
    int32_t scaled;
    switch (broken) {
      case -3: scaled = v / 8; break;
      case -2: scaled = v / 4; break;
      case -1: scaled = v / 2; break;
      case 1: scaled = v / 2 + v; break;
      case 2: scaled = v / 2 + v + v / 4; break;
      case 3: scaled = v / 2 + v + v / 4 + v / 8; break;
      default: scaled = v; break;
    }
    if (scaled > INT16_MAX) note_reading::fail_too_long();
    length = static_cast<int16_t>(scaled);
  }

  if (c.current() == '-') tie();
  return length;
}

// A bar reset: the bar length starts from 0 and the accidentals are forgotten.
template <bool kLayer>
BREVANE_INLINE void AbcReader::bar_reset() {
  if constexpr (kLayer) layer_->bar_line();  // it may ask what the bar held
  carried_.bar.filled = 0;
  carried_.accidentals.reset();
}

// A bar line of two characters that always stands.
template <bool kLayer>
BREVANE_INLINE void AbcReader::two_character_bar_line(BarLine kind) {
  score_.add_bar_line(kind);
  cursor_.skip(2);
  bar_reset<kLayer>();
}

// A grace brace makes a chord just before it start a beam group.
void AbcReader::beam_last_chord() {
  NoteObject* last = score_.last_note_object();
  if (last != nullptr && last->kind == NoteObjectKind::Chord) last->beam_mode = 2;
}

// An ending keeps its first number; a list after it ("[1,3", "[1-3,5")
// belongs to it too.
template <bool kLayer>
void AbcReader::ending() {
  Cursor& c = cursor_;
  DrawObject& d = score_.add_draw_object(DrawObjectKind::RepeatEnding);
  const int from = c.position();
  d.ending_number = c.read_number();
  while ((c.current() == ',' || c.current() == '-') && note_reading::digit(c.peek())) {
    c.advance();
    c.read_number();
  }
  if constexpr (kLayer) layer_->ending(d, std::string_view(c.line() + from, static_cast<size_t>(c.position() - from)));
}

template <bool kLayer>
BREVANE_INLINE void AbcReader::read_one_element() {
  Cursor& c = cursor_;
  // The tests are tried in a fixed order and the first that matches decides;
  // they are grouped here by the first character.
  switch (c.current()) {
    case '\\':  // the next music line continues this system; this line goes on
      carried_.continues_system = true;
      c.advance();
      return;
    case '!':
    case '+':
      // A decoration "!name!" or "+name+" is passed over whole; any other
      // "!" or "+" alone.  (The layer may read "!" as a line break.)
      if constexpr (kLayer) {
        if (c.current() == '!' && layer_->element()) return;
      }
      if (!skip_decoration<kLayer>()) c.advance();
      return;
    case ' ':
    case ')':  // a slur's end needs nothing: its length was fixed when it opened
      c.advance();
      return;
    case '%':
      c.drop_rest_of_line();
      return;
    case '{':
      carried_.in_grace_group = true;
      c.advance();
      beam_last_chord();
      return;
    case '}':
      carried_.in_grace_group = false;
      c.advance();
      beam_last_chord();
      return;
    case '"':
      read_annotations<kLayer>();
      return;
    case '[':
      if (c.peek() == 'K' || c.peek() == 'L' || c.peek() == 'M' || c.peek() == 'Q' || c.peek() == 'V') {
        read_inline_field<kLayer>();
        return;
      }
      if (c.peek() >= '1' && c.peek() <= '9') {  // "[1": an ending without a bar line
        c.advance();
        ending<kLayer>();
        return;
      }
      if (c.peek() == '|') {
        two_character_bar_line<kLayer>(BarLine::Double);
        return;
      }
      if (note_reading::is_letter(c.peek()) && c.peek2() == ':') {  // any other inline field
        read_inline_field<kLayer>();
        return;
      }
      if (c.peek() == '"') {
        // An ending labelled with a text: the text is the annotation after
        // the bracket.
        c.advance();
        if constexpr (kLayer) layer_->text_ending();
        return;
      }
      break;  // a chord
    case '(':
      if (c.peek() >= '2' && c.peek() <= '9') {
        // A tuplet "(p:q:r"; only p counts.
        c.advance();
        const int line = c.line_number();
        const int column = c.column();
        const int16_t p = c.read_number();
        if (c.current() == ':') {
          c.advance();
          c.read_number();  // q
          if (c.current() == ':') {
            c.advance();
            c.read_number();  // r
          }
        }
        DrawObject& bracket = score_.add_draw_object(DrawObjectKind::TupletBracket);
        bracket.tuplet_number = p;
        // More than its bracket's byte holds: the writer fails at it, and
        // names the number.
        if (p > 255) [[unlikely]] score_.note_place(&bracket, line, column);
        const int16_t notes = static_cast<int16_t>(p % 16);
        carried_.tuplet_notes_left = notes;
        // Triplets and their multiples carry the number of notes, the others 16 more.
        carried_.tuplet_code = (p == 3 || p == 6 || p == 12) ? notes : static_cast<int16_t>(notes + 16);
        return;
      } else {
        // A slur: count the note letters ahead, without moving the cursor.
        // Quoted text is skipped, a ")" ends the count only after two letters,
        // and the last character of the line is not looked at.
        c.advance();
        const std::string_view line = c.rest_of_line();  // position i is line[i - 1]
        const int end = static_cast<int>(line.size());
        int letters = 0;
        int i = 1;
        while (i < end && !(line[i - 1] == ')' && letters >= 2)) {
          if (line[i - 1] == '"') {
            do {
              ++i;
            } while (i < end && line[i - 1] != '"');
          } else if (line[i - 1] == '!' || line[i - 1] == '+') {
            // A decoration is passed over as a text is, to its closing mark.
            const int after = note_reading::decoration_end(line.data(), i - 1, end);
            if (after > 0) i = after;
          }
          if (note_reading::is_note_letter(line[i - 1])) ++letters;
          ++i;
        }
        DrawObject& slur = score_.add_draw_object(DrawObjectKind::Slur);
        slur.slur_span = checked_int16(letters - 1, "slur length");
        return;
      }
    case '|':
      if (c.peek() >= '1' && c.peek() <= '9') {
        // "|1": a bar line, then the start of an ending.
        c.advance();
        if (carried_.bar.incomplete(fields_.meter)) score_.add_bar_line(BarLine::Single);
        bar_reset<kLayer>();
        ending<kLayer>();
        return;
      }
      if (c.peek() == ':') {
        two_character_bar_line<kLayer>(BarLine::RepeatStart);
        return;
      }
      if (c.peek() == ']') {
        two_character_bar_line<kLayer>(BarLine::End);
        return;
      }
      // A plain bar line only marks an incomplete bar; it always ends the bar.
      c.advance();
      if (c.current() == '|') {
        score_.add_bar_line(BarLine::Double);
        c.advance();
      } else if (carried_.bar.incomplete(fields_.meter)) {
        score_.add_bar_line(BarLine::Single);
      }
      bar_reset<kLayer>();
      return;
    case ':':
      if (c.peek() == '|' && c.peek2() >= '1' && c.peek2() <= '9') {  // ":|2"
        two_character_bar_line<kLayer>(BarLine::RepeatEnd);
        ending<kLayer>();
        return;
      }
      if (c.peek() == ':') {
        two_character_bar_line<kLayer>(BarLine::RepeatEndStart);
        return;
      }
      if (c.peek() == '|') {
        two_character_bar_line<kLayer>(BarLine::RepeatEnd);
        return;
      }
      break;  // a lone ":" is a failed note element
    default:
      if (c.current() >= 'H' && c.current() <= 'Z') {  // capitals that are no note letters are skipped
        if constexpr (kLayer) {
          if (layer_->element()) return;
        }
        c.advance();
        return;
      }
      if constexpr (kLayer) {
        // What the plain reading fails at, the layer may read.
        const char e = c.current();
        if ((e == 'x' || e == 'y' || e == '&' || e == '$' || e == '/') && layer_->element()) return;
      }
      break;
  }
  // Most elements are notes: the common note is read here, without a call.
  const int degree = note_reading::kLetters.degree[static_cast<unsigned char>(c.current())];
  if (degree != note_reading::kNoLetter)
    read_plain_notes<kLayer>(degree);
  else
    read_chord_or_rest<kLayer>();
}

template <bool kLayer>
void AbcReader::read_inline_field() {
  Cursor& c = cursor_;
  c.advance();
  const std::string_view field = c.rest_of_line();
  std::string_view value = field.size() > 2 ? field.substr(2) : std::string_view();
  value = value.substr(0, value.find(']'));
  if constexpr (kLayer) layer_->field(c.current(), value, true);
  switch (c.current()) {
    case 'M': {
      // The meter is in force at once, and its meter object stands here.
      Meter& meter = fields_.meter;
      meter.read(c);
      NoteObject& sign = score_.add_meter(meter.numerator, meter.denominator, meter.alla_breve);
      meter.changed = false;
      // More than the score file holds: the writer fails at the sign, and
      // names the field.
      if (meter.numerator > 255) [[unlikely]] score_.note_place(&sign, meter.line, meter.column);
      break;
    }
    case 'L': fields_.unit_length.read(c); break;
    case 'K':
      // The key is in force at once, and its key object stands here.
      fields_.key.read(c, true);  // a "]" ends the value
      add_key_object();
      break;
    case 'Q': fields_.tempo.read(c); break;
    case 'V':  // a change of voice, which the layer takes
      if constexpr (!kLayer) count_plain_voice(value);
      break;
    default:  // any other field is passed over
      break;
  }
  while (c.current() != ']' && c.rest_length() > 0) c.advance();
  c.advance();
}

template <bool kLayer>
bool AbcReader::skip_decoration() {
  const char c = cursor_.current();
  if (c != '!' && c != '+') return false;
  const int end = note_reading::decoration_end(cursor_.line(), cursor_.position(), cursor_.length());
  if (end < 0) return false;
  if constexpr (kLayer) {
    const int q = cursor_.position();
    layer_->decoration(std::string_view(cursor_.line() + q + 1, static_cast<size_t>(end - q - 2)));
  }
  cursor_.advance_to(end);
  return true;
}

template <bool kLayer>
void AbcReader::read_element() {
  read_one_element<kLayer>();
}

template <bool kLayer>
void AbcReader::read_elements() {
  while (cursor_.rest_length() > 0) read_one_element<kLayer>();
}

void AbcReader::read_rest(int16_t length) {
  if (length == 0) length = read_length();
  finish_chord_or_rest<true>(length, true, 0);
}

void AbcReader::read_elements_of_line() {
  if (layer_ == nullptr)
    read_elements<false>();
  else
    read_elements<true>();
}

// The readers' entries from the other files and the tests.
template void AbcReader::read_element<false>();
template void AbcReader::read_element<true>();
template void AbcReader::read_chord_or_rest<false>();
template void AbcReader::read_chord_or_rest<true>();

}  // namespace brevane
