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

// Joins a line onto a collected text, the lines separated by CR LF.
void append_line(std::string& text, std::string_view line) {
  if (!text.empty()) append_short(text, "\r\n");
  append_short(text, line);
}

}  // namespace

AbcReader::AbcReader(ScoreData& score, ByteSink& console, const ConversionOptions& options, Warnings& warnings)
    : score_(score), console_(console), warnings_(warnings), debug_(options.debug), extended_(options.extended) {
  // The tempo starts at a quarter = 120; everything else starts as zero,
  // false or empty, but for the key (no signature) and the clef (treble).
  defaults_.tempo.reset();
  fields_.tempo.reset();
}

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
      if (tune_start())
        read_tune();
      else
        c.next_line();
    }
    // The extended reading's score has a staff layout, if only one, and the
    // texts of a file of one tune on its page.
    if (extended_) {
      if (score_.score_parts().staff_layouts.empty()) score_.score_parts().staff_layouts.emplace_back();
      if (tunes_read_ == 1) score_.score_parts().page = first_tune_texts_;
    }
    if (most_plain_voices_ > 1)
      warnings_.add(WarningKind::VoicesReadAsOne,
                    std::to_string(most_plain_voices_) + " voices are read as one; /X keeps them apart");
  } catch (ConversionError& e) {
    if (!e.has_position()) e.set_position(c.line_number(), c.column());
    throw;
  }
}

void AbcReader::add_key_object() {
  score_.add_key_signature(fields_.key.signature);
  carried_.last_key_written = fields_.key.signature;
}

void AbcReader::add_system_start_signs() {
  Meter& meter = fields_.meter;
  score_.add_clef(fields_.clef.code);
  clef_written_ = fields_.clef.code;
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
  if (show_clef) {
    score_.add_clef(fields_.clef.code);
    clef_written_ = fields_.clef.code;
  }
  if (carried_.key_changed) {
    add_key_object();
    carried_.key_changed = false;
  }
  if (meter.changed) {
    score_.add_meter(meter.numerator, meter.denominator, meter.alla_breve);
    meter.changed = false;
  }
}

std::string tempo_text(std::string_view value) {
  // Its words, in double quotes, and the beat with its number: "1/4 = 120".
  std::string words;
  std::string beat;
  for (size_t i = 0; i < value.size();) {
    if (value[i] == '"') {
      const size_t close = value.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? value.size() : close;
      if (!words.empty()) words += ' ';
      words.append(value.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (beat.empty() && value[i] >= '1' && value[i] <= '9') {
      size_t j = i;
      auto number = [&value, &j] {
        const size_t from = j;
        while (j < value.size() && value[j] >= '0' && value[j] <= '9') ++j;
        return value.substr(from, j - from);
      };
      const std::string_view first = number();
      if (j < value.size() && value[j] == '/') {
        ++j;
        const std::string_view denominator = number();
        while (j < value.size() && value[j] == ' ') ++j;
        if (j < value.size() && value[j] == '=') {
          ++j;
          while (j < value.size() && value[j] == ' ') ++j;
          const std::string_view per_minute = number();
          if (!denominator.empty() && !per_minute.empty())
            beat = std::string(first) + "/" + std::string(denominator) + " = " + std::string(per_minute);
        }
      } else {
        beat = "1/4 = " + std::string(first);  // a number alone counts quarter notes
      }
      i = j > i ? j : i + 1;
      continue;
    }
    ++i;
  }
  std::string text = words;
  if (!text.empty() && !beat.empty()) text += ' ';
  text += beat;
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string field_text(std::string_view line) {
  std::string_view v = line.substr(2);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return std::string(v);
}

void AbcReader::add_header_texts() {
  // They wait for the next rest or chord.
  auto header_text = [this](std::string& text, Font font, int16_t align, int16_t dx, int16_t dy) {
    if (text.empty()) return;
    DrawObject& d = score_.add_draw_object(DrawObjectKind::SimpleText);
    d.text = text;
    d.font = font;
    d.align = align;
    d.dx = dx;
    d.dy = dy;
    text.clear();
  };
  header_text(pending_.reference, Font::Times10, 0, -300, -150);
  header_text(pending_.titles, Font::Arial12, 1, 1100, -450);
  header_text(pending_.comments, Font::Arial6, 1, 1100, -380);
  header_text(pending_.tempo, Font::Times10, 0, 0, -250);  // set by the extended reading only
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
  if (extended_) begin_extended_tune();
  plain_voice_ids_.clear();
  ++tunes_read_;

  // Every branch ends with the cursor at the start of a line.  The lines of
  // a text block are comment lines, blank ones too.
  while (c.line_is_text() || !is_blank_line(c.rest_of_line())) {
    if (c.current() == '%' || c.current() == '/' || c.line_is_text()) {  // a comment line
      if (extended_ && !c.line_is_text()) {
        const std::string_view line = c.rest_of_line();
        if (line.starts_with("%%score"))
          read_score_line(line.substr(7));
        else if (line.starts_with("%%staves"))
          read_score_line(line.substr(8));
      }
      c.next_line();
    } else if (((c.current() >= 'h' && c.current() <= 'y') || c.current() == '+') && c.peek() == ':') {
      // Lyrics (w:), symbols (s:), macros (m:), a field's continuation (+:)
      // and the other lower-case fields are no music.  a: to g: and z: are
      // (g:| and z:| are notes before a repeat sign).  The extended reading
      // takes the lyrics.
      if (extended_ && c.current() == 'w') read_lyrics_line();
      c.next_line();
    } else if (c.current() >= 'A' && c.current() <= 'Z' && c.peek() == ':') {  // a field line
      switch (c.current()) {
        case 'X':
          append_line(pending_.reference, c.rest_of_line());
          if (!debug_) {
            console_.put('\n');  // an empty line first
            console_.line(c.rest_of_line());
          }
          c.next_line();
          break;
        case 'T':
          c.advance();
          c.advance();
          if (!pending_.titles.empty()) append_short(pending_.titles, "  -  ");
          append_short(pending_.titles, c.rest_of_line());
          if (extended_ && tunes_read_ == 1 && first_tune_texts_.title.empty())
            first_tune_texts_.title = c.rest_of_line();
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
        case 'K': {
          const std::string_view value = c.rest_of_line().substr(2);
          fields_.key.read(c);
          carried_.key_changed = true;
          if (extended_) read_clef_of_key_field(value, false);
          c.next_line();
          break;
        }
        case 'Q':
          // The extended reading shows the tune's tempo as a text too, since
          // readers ignore the tempo of a system.
          if (extended_ && !voices_.tempo_reset) pending_.tempo = tempo_text(c.rest_of_line().substr(2));
          fields_.tempo.read(c);
          c.next_line();
          break;
        case 'P':
          c.next_line();
          break;
        case 'V':
          if (extended_)
            read_voice_field(c.rest_of_line().substr(2), false);
          else
            count_plain_voice(c.rest_of_line().substr(2));
          c.next_line();
          break;
        case 'B':
        case 'C':
        case 'N':
        case 'O':
        case 'R':
        case 'Z':
          // A comment field, with the lines after it that have no colon in
          // their second column.
          if (extended_ && c.current() == 'C' && tunes_read_ == 1 && first_tune_texts_.composer.empty())
            first_tune_texts_.composer = field_text(c.rest_of_line());
          append_line(pending_.comments, c.rest_of_line());
          c.next_line();
          while (takes_continuation_lines() && c.rest_length() > 0 && c.peek() != ':') {
            append_line(pending_.comments, c.rest_of_line());
            c.next_line();
          }
          break;
        default:
          // Any other field is skipped, with its continuation lines (the
          // extended reading keeps the lyricist, A:, for the page).
          if (extended_ && c.current() == 'A' && tunes_read_ == 1 && first_tune_texts_.lyricist.empty())
            first_tune_texts_.lyricist = field_text(c.rest_of_line());
          c.next_line();
          while (takes_continuation_lines() && c.rest_length() > 0 && c.peek() != ':') c.next_line();
          break;
      }
    } else if (extended_) {
      read_extended_music_line();
    } else {  // a music line
      Meter& meter = fields_.meter;
      if (carried_.continues_system) {
        add_continuation_signs(false);  // no clef
      } else {
        score_.add_system();
        if (carried_.tune_has_no_staff) {
          score_.add_staff(12);
          carried_.tune_has_no_staff = false;
          // A Q field of the tune header does not outlive the first music line.
          fields_.tempo.start_from(defaults_.tempo);
        }
        add_system_start_signs();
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

      read_elements_of_line();

      System& system = *score_.current_system();
      system.tempo = system_tempo(fields_.tempo, fields_.unit_length.length);
      if (meter.denominator == 8 && meter.numerator == 6) system.beam_mode = 3;
      c.next_line();
    }
  }
  if (extended_) finish_extended_tune();
  if (plain_voice_ids_.size() > most_plain_voices_) most_plain_voices_ = plain_voice_ids_.size();
}

}  // namespace brevane
