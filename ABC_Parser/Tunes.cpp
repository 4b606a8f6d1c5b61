// The tune and file loops: the file header, the tunes with their header
// fields, and the music lines, each of which opens a new system or continues
// the previous one.
#include "ABC_Parser.h"


namespace brevane {

namespace {

// A line holding nothing but blanks, tabs and control characters ends a tune.
bool is_blank_line(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

// What a line of a tune is by its first byte (a text block's lines aside,
// which are all comments).  A letter makes a field line only where a colon
// follows it, and the blanks and control bytes a blank line, which ends the
// tune, only where the rest of the line holds nothing else either: both are
// music lines otherwise.
enum class LineStart : uint8_t {
  Music,
  MaybeBlank,  // a blank, a tab, a control byte, or the end of an empty line
  Comment,     // "%" or "/"
  OtherField,  // "h" to "y" or "+": w:, s:, m:, a field's continuation +: ... (no music)
  Field,       // "A" to "Z"
};

struct LineStartTable {
  LineStart of[256];
  constexpr LineStartTable() : of() {
    for (int c = 0; c <= 32; ++c) of[c] = LineStart::MaybeBlank;
    of[static_cast<unsigned char>('%')] = LineStart::Comment;
    of[static_cast<unsigned char>('/')] = LineStart::Comment;
    // a: to g: and z: are music (g:| and z:| are notes before a repeat sign)
    for (int c = 'h'; c <= 'y'; ++c) of[c] = LineStart::OtherField;
    of[static_cast<unsigned char>('+')] = LineStart::OtherField;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = LineStart::Field;
  }
};
constexpr LineStartTable kLineStarts;

}  // namespace

void AbcReader::add_to_header_text(std::string& text, std::string_view separator, std::string_view more) {
  // The extended reading keeps the header texts in a room of its own.
  if (layer_) return;
  if (!text.empty()) append_short(text, separator);
  input_.text_code().append(text, more);
}

bool AbcReader::takes_continuation_line() {
  if (layer_ != nullptr && layer_->continuation_lines_are_music()) return false;
  return cursor_.rest_length() > 0 && cursor_.peek() != ':' && !is_blank_line(cursor_.rest_of_line());
}

void AbcReader::count_plain_voice(std::string_view value) {
  // The voice's id: the value's first word, up to a blank or "]".
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  size_t end = i;
  while (end < value.size() && value[end] != ' ' && value[end] != '\t' && value[end] != ']') ++end;
  // The message needs no more than one beyond the 255 a tune can hold.
  if (end > i && plain_voice_ids_.size() <= 255) plain_voice_ids_.emplace(value.substr(i, end - i));
}

AbcReader::AbcReader(ScoreData& score, ByteSink& console, const ConversionOptions& options, Warnings& warnings)
    : score_(score), console_(console), warnings_(warnings), debug_(options.debug) {
  // The tempo starts at a quarter = 120; everything else starts as zero,
  // false or empty, but for the key (no signature) and the clef (treble).
  defaults_.tempo.reset();
  fields_.tempo.reset();
  if (options.extended)
    layer_ = make_extended_reading(
        ReaderParts{score_, cursor_, warnings_, fields_, carried_, defaults_, input_.text_code(), *this, options});
}

AbcReader::~AbcReader() = default;

void AbcReader::read_all() {
  Cursor& c = cursor_;
  try {
    defaults_.meter.reset();
    defaults_.tempo.reset();
    defaults_.unit_length.reset();
    c.next_line();

    auto tune_start = [&c] {
      return (c.current() == 'X' || c.current() == 'T') && c.peek() == ':' && !c.line_is_text();
    };

    // The file header: its L, Q and M lines become the file's defaults.  The
    // last line of the input is not interpreted here.
    while (!tune_start() && !c.at_end()) {
      if (layer_ && !c.line_is_text()) layer_->file_header_line(c.rest_of_line());
      if (c.peek() == ':' && !c.line_is_text()) {
        if (c.current() == 'L')
          defaults_.unit_length.read(c);
        else if (c.current() == 'Q')
          defaults_.tempo.read(c);
        else if (c.current() == 'M')
          defaults_.meter.read(c);
      }
      c.next_line();
    }

    // The tunes; whatever stands between them is ignored.  A tune start on
    // the last line of the input is not read.
    while (!c.at_end()) {
      if (tune_start()) {
        read_tune();
      } else {
        if (layer_ && !c.line_is_text()) layer_->line_between_tunes(c.rest_of_line());
        c.next_line();
      }
    }
    if (layer_) layer_->file_ended();
    if (most_plain_voices_ > 255)
      warnings_.add(WarningKind::VoicesReadAsOne, "more than 255 voices are read as one");
    else if (most_plain_voices_ > 1)
      warnings_.add(WarningKind::VoicesReadAsOne,
                    std::to_string(most_plain_voices_) + " voices are read as one; /X keeps them apart");
  } catch (ConversionError& e) {
    if (!e.has_position()) e.set_position(c.line_number(), c.column());
    c.flush_echo();  // the echo shows the line up to where it failed
    throw;
  } catch (...) {
    c.flush_echo();
    throw;
  }
}

void AbcReader::add_key_object() {
  score_.add_key_signature(fields_.key.signature);
  carried_.last_key_written = fields_.key.signature;
}

void AbcReader::add_system_start_signs() {
  score_.add_clef(fields_.clef.code);
  add_system_start_signs_after_clef();
}

void AbcReader::add_system_start_signs_after_clef() {
  Meter& meter = fields_.meter;
  // No signature needs no key object, unless the key written last had one:
  // a reader carries the key on from system to system.
  if (fields_.key.signature != 7 || carried_.last_key_written != 7) add_key_object();
  carried_.key_changed = false;
  if (meter.changed) {
    score_.add_meter(meter.numerator, meter.denominator, meter.alla_breve);
    meter.changed = false;
  }
}

void AbcReader::add_continuation_signs(bool show_clef) {
  // A change of key or meter is shown behind a double bar (a change of clef
  // too, in the extended reading).
  Meter& meter = fields_.meter;
  carried_.continues_system = false;
  if (carried_.key_changed || meter.changed) score_.add_bar_line(BarLine::Double);
  if (show_clef) score_.add_clef(fields_.clef.code);
  if (carried_.key_changed) {
    add_key_object();
    carried_.key_changed = false;
  }
  if (meter.changed) {
    score_.add_meter(meter.numerator, meter.denominator, meter.alla_breve);
    meter.changed = false;
  }
}

void AbcReader::add_header_texts() {
  // Most music lines have none: only the tests of the three stand here.
  if (!pending_.reference.empty()) add_header_text(pending_.reference, Font::Times10, 0, -300, -150);
  if (!pending_.titles.empty()) add_header_text(pending_.titles, Font::Arial12, 1, 1100, -450);
  if (!pending_.comments.empty()) add_header_text(pending_.comments, Font::Arial6, 1, 1100, -380);
}

void AbcReader::add_header_text(std::string& text, Font font, int16_t align, int16_t dx, int16_t dy) {
  DrawObject& d = score_.add_draw_object(DrawObjectKind::SimpleText);
  d.text = text;
  d.font = font;
  d.align = align;
  d.dx = dx;
  d.dy = dy;
  text.clear();
}

void AbcReader::read_tune() {
  Cursor& c = cursor_;
  carried_.accidentals.reset();
  fields_.tempo.start_from(defaults_.tempo);
  fields_.unit_length.start_from(defaults_.unit_length);
  fields_.meter.start_from(defaults_.meter);
  carried_.tune_has_no_staff = true;
  pending_.clear();
  carried_.bar.filled = 0;
  // Nothing has set a unit note length: take the one the meter in force
  // would give, as a tune's own M line does (an eighth for 4/4).  The flag
  // stays clear, so the tune's M lines still decide it.
  if (fields_.unit_length.length == 0 && !fields_.unit_length.set_by_field)
    fields_.unit_length.take_from_meter(fields_.meter);
  if (layer_) layer_->tune_started();
  if (!plain_voice_ids_.empty()) plain_voice_ids_.clear();  // a clear set's clear() still wipes all its buckets

  // Every branch ends with the cursor at the start of a line.  A blank line
  // ends the tune; the lines of a text block are comment lines, blank ones
  // too.
  for (;;) {
    LineStart kind = c.line_is_text() ? LineStart::Comment : kLineStarts.of[static_cast<unsigned char>(c.current())];
    if (kind == LineStart::MaybeBlank) {
      if (is_blank_line(c.rest_of_line())) break;
      kind = LineStart::Music;
    } else if ((kind == LineStart::OtherField || kind == LineStart::Field) && c.peek() != ':') {
      kind = LineStart::Music;
    }

    if (kind == LineStart::Comment) {
      if (layer_ && !c.line_is_text()) layer_->comment_line(c.rest_of_line());
      c.next_line();
    } else if (kind == LineStart::OtherField) {
      if (layer_) layer_->field(c.current(), c.rest_of_line().substr(2), false);
      c.next_line();
    } else if (kind == LineStart::Field) {
      if (layer_) layer_->field(c.current(), c.rest_of_line().substr(2), false);
      switch (c.current()) {
        case 'X':
          add_to_header_text(pending_.reference, "\r\n", c.rest_of_line());
          if (!debug_) {
            console_.put('\n');  // an empty line first
            console_.line(c.rest_of_line());
          }
          c.next_line();
          break;
        case 'T':
          c.advance();
          c.advance();
          add_to_header_text(pending_.titles, "  -  ", c.rest_of_line());
          if (!debug_) {
            console_.write("Title: ");
            console_.line(c.rest_of_line());
          }
          c.next_line();
          break;
        case 'M':
          fields_.meter.read(c);
          fields_.unit_length.take_from_meter(fields_.meter);
          c.next_line();
          break;
        case 'L':
          fields_.unit_length.read(c);
          c.next_line();
          break;
        case 'K':
          fields_.key.read(c);
          carried_.key_changed = true;
          c.next_line();
          break;
        case 'Q':
          fields_.tempo.read(c);
          c.next_line();
          break;
        case 'P':
          c.next_line();
          break;
        case 'V':
          // A voice of its own where the layer keeps voices apart.
          if (!layer_) count_plain_voice(c.rest_of_line().substr(2));
          c.next_line();
          break;
        case 'B':
        case 'C':
        case 'N':
        case 'O':
        case 'R':
        case 'Z':
          // A comment field, with the lines after it that have no colon in
          // their second column (a blank one ends the tune, not the field).
          add_to_header_text(pending_.comments, "\r\n", c.rest_of_line());
          c.next_line();
          while (takes_continuation_line()) {
            add_to_header_text(pending_.comments, "\r\n", c.rest_of_line());
            if (layer_) layer_->continuation_line(c.rest_of_line());
            c.next_line();
          }
          break;
        default:
          // Any other field is skipped, with its continuation lines.
          c.next_line();
          while (takes_continuation_line()) {
            if (layer_) layer_->continuation_line(c.rest_of_line());
            c.next_line();
          }
          break;
      }
    } else {  // a music line
      if (layer_)
        layer_->music_line();
      else
        read_music_line();
      c.next_line();
    }
  }
  if (layer_) layer_->tune_ended();
  if (plain_voice_ids_.size() > most_plain_voices_) most_plain_voices_ = plain_voice_ids_.size();
}

void AbcReader::read_music_line() {
  Meter& meter = fields_.meter;
  if (carried_.continues_system) {
    add_continuation_signs(false);  // no clef
  } else {
    // The tune's first staff has room above it.
    score_.add_system_with_voice(carried_.tune_has_no_staff ? 12 : 0, fields_.clef.code);
    if (carried_.tune_has_no_staff) {
      carried_.tune_has_no_staff = false;
      // A Q field of the tune header does not outlive the first music line.
      fields_.tempo.start_from(defaults_.tempo);
    }
    add_system_start_signs_after_clef();
  }

  add_header_texts();

  Staff& staff = *score_.current_staff();
  staff.meter_numerator = meter.numerator;
  staff.meter_denominator = meter.denominator;
  staff.alla_breve = meter.alla_breve;
  if (meter.numerator > 255) [[unlikely]] {
    // More than the score file holds: the writer fails at this staff or
    // at the meter sign just added, and names the M field.
    score_.note_place(&staff, meter.line, meter.column);
    NoteObject* sign = score_.last_note_object();
    if (sign != nullptr && sign->kind == NoteObjectKind::Meter) score_.note_place(sign, meter.line, meter.column);
  }

  read_elements<false>();

  System& system = *score_.current_system();
  system.tempo = line_tempo_.of(fields_.tempo, fields_.unit_length.length);
  if (meter.denominator == 8 && meter.numerator == 6) system.beam_mode = 3;
}

}  // namespace brevane
