// The extended reading's voices: V: fields and [V:...], %%score lines, each
// voice's lines gathered apart, and the tune's systems made of them when the
// tune ends.
#include "Voices.h"

namespace brevane {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The value's first word, a voice's id: up to a blank or "]".
std::string_view first_word(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && blank(value[i])) ++i;
  size_t end = i;
  while (end < value.size() && !blank(value[end]) && value[end] != ']') ++end;
  return value.substr(i, end - i);
}

// A value that ends at "]" when the field is inline.
std::string_view field_value(std::string_view value, bool inline_field) {
  if (!inline_field) return value;
  const size_t close = value.find(']');
  return close == std::string_view::npos ? value : value.substr(0, close);
}

bool same_word(std::string_view a, std::string_view word) {
  if (a.size() != word.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != word[i]) return false;
  return true;
}

}  // namespace

namespace {

// A signed number ("-2", "+1", "12"), 0 where there is none; at most four digits count.
int16_t signed_number(std::string_view text) {
  size_t i = 0;
  bool minus = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
  int v = 0;
  for (int digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4; ++i, ++digits)
    v = v * 10 + (text[i] - '0');
  return static_cast<int16_t>(minus ? -v : v);
}

// The key=value pairs of a field's value from `i` on; a value in double
// quotes may hold blanks.
void read_parameters(std::string_view value, size_t i, VoiceDefinition& d) {
  while (i < value.size()) {
    while (i < value.size() && blank(value[i])) ++i;
    const size_t key_start = i;
    while (i < value.size() && !blank(value[i]) && value[i] != '=') ++i;
    const std::string_view key = value.substr(key_start, i - key_start);
    if (i >= value.size() || value[i] != '=') continue;
    ++i;
    std::string_view text;
    if (i < value.size() && value[i] == '"') {
      const size_t close = value.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? value.size() : close;
      text = value.substr(i + 1, end - i - 1);
      i = end < value.size() ? end + 1 : end;
    } else {
      const size_t start = i;
      while (i < value.size() && !blank(value[i]) && value[i] != ']') ++i;
      text = value.substr(start, i - start);
    }
    if (same_word(key, "name") || same_word(key, "nm")) {
      d.has_name = true;
      d.name.assign(text.substr(0, 255));
    } else if (same_word(key, "subname") || same_word(key, "snm") || same_word(key, "sname")) {
      d.has_short_name = true;
      d.short_name.assign(text.substr(0, 255));
    } else if (same_word(key, "octave")) {
      d.has_octave = true;
      d.octave = signed_number(text);
      if (d.octave < -4 || d.octave > 4) d.octave = d.octave < 0 ? -4 : 4;  // more moves every note off the staff
    } else if (same_word(key, "transpose") || same_word(key, "t")) {
      d.has_transposition = true;
      d.transposition = signed_number(text);
      if (d.transposition < -48 || d.transposition > 48) d.transposition = d.transposition < 0 ? -48 : 48;
    } else if (same_word(key, "stafflines")) {
      const int16_t lines = signed_number(text);
      if (lines >= 0 && lines <= 11) d.staff_lines = lines;
    }
  }
}

}  // namespace

VoiceDefinition read_voice_definition(std::string_view value) {
  VoiceDefinition d;
  const std::string_view id = first_word(value);
  d.id.assign(id);
  read_parameters(value, static_cast<size_t>(id.data() - value.data()) + id.size(), d);
  return d;
}

VoiceDefinition read_key_parameters(std::string_view value) {
  VoiceDefinition d;
  read_parameters(value, 0, d);
  return d;
}

MidiLine read_midi_line(std::string_view value) {
  MidiLine m;
  size_t i = 0;
  while (i < value.size() && blank(value[i])) ++i;
  if (i < value.size() && value[i] == '=') ++i;  // I:MIDI=program 40
  while (i < value.size() && blank(value[i])) ++i;
  size_t end = i;
  while (end < value.size() && !blank(value[end])) ++end;
  const std::string_view word = value.substr(i, end - i);
  m.program = same_word(word, "program");
  m.transpose = same_word(word, "transpose");
  if (!m.program && !m.transpose) return m;
  // "program n" or "program channel n": the last number is the program.
  int numbers = 0;
  for (i = end; i < value.size();) {
    while (i < value.size() && blank(value[i])) ++i;
    if (i >= value.size() || value[i] == '%') break;
    const size_t start = i;
    while (i < value.size() && !blank(value[i])) ++i;
    const std::string_view n = value.substr(start, i - start);
    if (n.empty() || !((n[0] >= '0' && n[0] <= '9') || n[0] == '-' || n[0] == '+')) break;
    m.value = signed_number(n);
    ++numbers;
  }
  if (numbers == 0 || (m.program && (m.value < 0 || m.value > 127))) m.program = m.transpose = false;
  if (m.transpose && (m.value < -48 || m.value > 48)) m.value = m.value < 0 ? -48 : 48;
  return m;
}

void read_score_groups(std::string_view value, std::vector<std::vector<std::string>>& groups,
                       std::vector<std::pair<int, int>>& braces, std::vector<std::pair<int, int>>& brackets) {
  groups.clear();
  braces.clear();
  brackets.clear();
  bool in_parentheses = false;
  int brace_from = -1;
  std::vector<int> bracket_from;  // the open square brackets, innermost last
  auto close = [&groups](int from, std::vector<std::pair<int, int>>& list) {
    if (from >= 0 && static_cast<int>(groups.size()) - 1 > from) list.emplace_back(from, static_cast<int>(groups.size()) - 1);
  };
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '%') break;  // a comment after the voices
    if (c == '(') {
      in_parentheses = true;
      groups.emplace_back();
      ++i;
    } else if (c == ')') {
      in_parentheses = false;
      ++i;
    } else if (c == '{') {
      brace_from = static_cast<int>(groups.size());
      ++i;
    } else if (c == '}') {
      close(brace_from, braces);
      brace_from = -1;
      ++i;
    } else if (c == '[') {
      bracket_from.push_back(static_cast<int>(groups.size()));
      ++i;
    } else if (c == ']') {
      if (!bracket_from.empty()) {
        close(bracket_from.back(), brackets);
        bracket_from.pop_back();
      }
      ++i;
    } else if (blank(c) || c == '|' || c == '*') {
      ++i;
    } else {
      size_t end = i;
      while (end < value.size() && !blank(value[end]) && std::string_view("()[]{}|*%").find(value[end]) == std::string_view::npos)
        ++end;
      if (!in_parentheses) groups.emplace_back();
      groups.back().emplace_back(value.substr(i, end - i));
      i = end;
    }
  }
  // An empty pair of parentheses is no staff.
  std::vector<std::vector<std::string>> kept;
  for (auto& g : groups)
    if (!g.empty()) kept.push_back(std::move(g));
  if (kept.size() != groups.size()) {  // their staff numbers no longer hold
    braces.clear();
    brackets.clear();
  }
  groups = std::move(kept);
}

namespace {

// Lengths in the bars are counted in 1/27720 of the score's 1/256 of a
// whole note, so that every tuplet of up to twelve notes counts exactly.
constexpr int64_t kLengthScale = 27720;

// The bars beyond its own that an object stands for: a multi-measure rest's
// (Z4 is one rest of four bars).
size_t extra_bars(const NoteObject& o) {
  return o.kind == NoteObjectKind::Rest && o.rest_measures > 1 ? static_cast<size_t>(o.rest_measures - 1) : 0;
}

// What a rest or chord lasts, its tuplet's ratio applied: p notes in the
// time of q (3 in 2, 2 in 3, 4 in 3, 6 in 4, 8 in 6, the others in 2); grace
// notes and signs last nothing.
int64_t sounding_length(const NoteObject& o) {
  if (o.is_grace) return 0;
  int64_t length;
  if (o.kind == NoteObjectKind::Rest)
    length = o.rest_length;
  else if (o.kind == NoteObjectKind::Chord)
    length = o.length;
  else
    return 0;
  length *= kLengthScale;
  if (o.tuplet == 0) return length;
  const int p = o.tuplet >= 16 ? o.tuplet - 16 : o.tuplet;
  if (p < 2) return length;
  const int q = p == 2 ? 3 : p == 4 ? 3 : p == 8 ? 6 : (p == 3 || p == 6 || p == 12) ? 2 * p / 3 : 2;
  return length * q / p;
}

// Rests that fill `length` (in the scaled units): each a note value with its
// dots, as the file writes one, a whole note at most.
void add_filling_rests(ScoreData& score, int64_t length) {
  int remaining = static_cast<int>(length / kLengthScale);
  while (remaining > 0) {
    int part = remaining >= 256 ? 256 : remaining;
    if (part < 256) {
      // The highest 1 bit and the run of 1 bits right below it.
      int top = 1;
      while (top * 2 <= part) top *= 2;
      int value = top;
      for (int bit = top / 2; bit > 0 && (part & bit) != 0; bit /= 2) value += bit;
      part = value;
    }
    score.add_rest(static_cast<int16_t>(part));
    remaining -= part;
  }
}

}  // namespace

void TuneVoice::start_again() {
  static_cast<TuneVoiceFields&>(*this) = TuneVoiceFields();
  id.clear();
  name.clear();
  short_name.clear();
  lines.clear();
  lyrics.clear();
  note_parts.clear();
  bar_ends.clear();
  overlays.clear();
  overlay_lines.clear();
  bar_system.clear();
}

TuneVoice& TuneVoiceList::add() {
  if (count_ == kept_.size())
    kept_.emplace_back();
  else
    kept_[count_].start_again();
  return kept_[count_++];
}

void VoiceReading::tune_started() {
  // The tune's systems are made at its end: the systems before it go to
  // the consumer now, and the voices' notes stay until its end.
  r_.score.finish();
  r_.score.hold_nodes();
  tune_.clear();
  tune_.breaks_at_line_ends = file_breaks_at_line_ends_;
  tune_.breaks_at_dollar = file_breaks_at_dollar_;
  tune_.breaks_at_bang = file_breaks_at_bang_;
  tune_.sound = file_sound_;
  in_music_line_ = false;
  bar_voice_ = nullptr;
  // A tune's clef is its own (and so are its octaves); its key goes on
  // from the tune before.
  r_.fields.clef = ClefInForce();
  octave_ = 0;
}

void VoiceReading::save_voice_state(VoiceInForce& s) const {
  s.key = r_.fields.key;
  s.meter = r_.fields.meter;
  s.clef = r_.fields.clef;
  s.accidentals = r_.carried.accidentals;
  s.bar = r_.carried.bar;
  s.continues_line = r_.carried.continues_system;
  s.key_changed = r_.carried.key_changed;
  s.last_key_written = r_.carried.last_key_written;
  s.clef_written = clef_written_;
  s.octave = octave_;
}

void VoiceReading::load_voice_state(const TuneVoice& v) {
  const VoiceInForce& s = v.state;
  r_.fields.key = s.key;
  r_.fields.meter = s.meter;
  r_.fields.clef = s.clef;
  r_.carried.accidentals = s.accidentals;
  r_.carried.bar = s.bar;
  r_.carried.continues_system = s.continues_line;
  r_.carried.key_changed = s.key_changed;
  r_.carried.last_key_written = s.last_key_written;
  clef_written_ = s.clef_written;
  octave_ = s.octave;
}

void VoiceReading::select_voice(int index) {
  TuneVoices& tv = tune_;
  if (tv.current == index) return;
  end_overlay();
  if (!tv.has_template) {
    // Every voice starts from the fields in force when the first is chosen.
    tv.has_template = true;
    save_voice_state(tv.start);
    tv.start.accidentals.reset();
    tv.start.bar.filled = 0;
    tv.start.continues_line = false;
    tv.start.key_changed = false;
    tv.start.clef_written = 0;
  }
  if (tv.current >= 0) {
    if (in_music_line_) end_voice_piece();
    save_voice_state(tv.voices[static_cast<size_t>(tv.current)].state);
  }
  tv.current = index;
  TuneVoice& v = tv.voices[static_cast<size_t>(index)];
  if (!v.started) {
    v.started = true;
    v.state = tv.start;
    if (v.has_clef) v.state.clef = v.own_clef;
    if (v.has_octave) v.state.octave = v.own_octave;
    v.bar_ends.reserve(64);
    v.state.clef.pitch_offset = static_cast<int16_t>(clef_pitch_steps(v.state.clef.code) + 7 * v.state.octave);
    if (v.state.clef.code == kPercussionClef) v.percussion = true;
    if (v.staff_lines == 0) v.staff_lines = tv.staff_lines;
    // The key written last on the staff position it will most likely take.
    const size_t position = static_cast<size_t>(index);
    v.state.last_key_written = position < last_key_at_position_.size() ? last_key_at_position_[position] : int16_t{7};
  }
  load_voice_state(v);
  find_bar_voice();
}

void VoiceReading::find_bar_voice() {
  const TuneVoices& tv = tune_;
  bar_voice_ = nullptr;
  if (tv.current >= 0 && tv.overlay_voice < 0 && !tv.voices[static_cast<size_t>(tv.current)].lines.empty())
    bar_voice_ = &tune_.voices[static_cast<size_t>(tv.current)];
}

void VoiceReading::take_sound(const VoiceDefinition& d, VoiceSound& sound) {
  if (d.has_transposition && !sound.has_transposition) {
    sound.has_transposition = true;
    sound.transposition = d.transposition;
  }
}

void VoiceReading::voice_field(std::string_view value, bool inline_field) {
  const VoiceDefinition d = read_voice_definition(value);
  if (d.id.empty()) return;
  TuneVoices& tv = tune_;
  int index = tv.find(d.id);
  if (index < 0) {
    // The music before the first V: field of the body belongs to the
    // tune's first voice: the first voice named takes it over.
    const int unnamed = tv.find("");
    if (unnamed >= 0) {
      index = unnamed;
    } else {
      // Each voice takes a staff, and a system holds at most 255 of them.
      if (tv.voices.size() == 255) fail("more than 255 voices in one tune");
      tv.voices.add();
      find_bar_voice();  // the voices may have moved
      index = static_cast<int>(tv.voices.size()) - 1;
    }
    tv.voices[static_cast<size_t>(index)].id = d.id;
  }
  TuneVoice& v = tv.voices[static_cast<size_t>(index)];
  if (d.has_name) v.name = r_.text_code.text(d.name);
  if (d.has_short_name) v.short_name = r_.text_code.text(d.short_name);
  take_sound(d, v.sound);
  if (d.staff_lines > 0) v.staff_lines = d.staff_lines;
  ClefInForce clef;
  const bool names_clef = find_clef(value, true, clef);
  if (names_clef && clef.code == kPercussionClef) v.percussion = true;
  // Before the tune's K: field a V: field only defines its voice; after it,
  // the music that follows belongs to the voice.  A definition, or the field
  // that selects a voice for the first time, gives the clef and octave it
  // starts with.
  const bool defines = tv.in_header && !inline_field;
  if (defines || !v.started) {
    if (names_clef) {
      v.has_clef = true;
      v.own_clef = clef;
    }
    if (d.has_octave) {
      v.has_octave = true;
      v.own_octave = d.octave;
    }
  }
  if (defines) {
    tv.defined_last = index;
    return;
  }
  select_voice(index);
  if (d.has_octave) set_octave(d.octave);
  if (names_clef) change_clef(clef, inline_field);
  if (in_music_line_) start_voice_piece();
}

void VoiceReading::key_field(std::string_view value, bool inline_field) {
  TuneVoices& tv = tune_;
  if (!inline_field) tv.in_header = false;
  r_.fields.key.read_own_accidentals(value);
  const VoiceDefinition d = read_key_parameters(value);
  TuneVoice* v = tv.current >= 0 ? &tv.voices[static_cast<size_t>(tv.current)] : nullptr;
  take_sound(d, v != nullptr ? v->sound : tv.sound);
  if (d.staff_lines > 0) (v != nullptr ? v->staff_lines : tv.staff_lines) = d.staff_lines;
  if (d.has_octave) set_octave(d.octave);
  ClefInForce clef;
  if (find_clef(value, false, clef)) {
    if (v != nullptr && clef.code == kPercussionClef) v->percussion = true;
    change_clef(clef, inline_field);
  }
}

void VoiceReading::set_octave(int16_t octave) {
  octave_ = octave;
  r_.fields.clef.pitch_offset = static_cast<int16_t>(clef_pitch_steps(r_.fields.clef.code) + 7 * octave);
}

void VoiceReading::change_clef(const ClefInForce& clef, bool mark_it) {
  r_.fields.clef = clef;
  r_.fields.clef.pitch_offset = static_cast<int16_t>(clef.pitch_offset + 7 * octave_);
  // Inside a voice's piece of a music line the new clef stands where it is
  // written; else the voice's next piece begins with it (or, continuing its
  // line, shows it there).
  const TuneVoice* v = tune_.current >= 0 ? &tune_.voices[static_cast<size_t>(tune_.current)] : nullptr;
  const bool in_piece = in_music_line_ && v != nullptr && v->piece_of_line == tune_.music_lines;
  if (mark_it && in_piece && clef.code != clef_written_) {
    r_.score.add_clef(clef.code);
    clef_written_ = clef.code;
  }
}

void VoiceReading::score_line(std::string_view value) {
  read_score_groups(value, tune_.score_groups, tune_.score_braces, tune_.score_brackets);
}

namespace {

// The breaks an I:linebreak value names: false where it names none.
bool read_linebreak(std::string_view value, bool& line_ends, bool& dollar, bool& bang) {
  bool ends = false, d = false, b = false, any = false;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && blank(value[i])) ++i;
    if (i >= value.size() || value[i] == '%' || value[i] == ']') break;
    const size_t start = i;
    while (i < value.size() && !blank(value[i]) && value[i] != ']') ++i;
    const std::string_view word = value.substr(start, i - start);
    if (word == "$") {
      d = any = true;
    } else if (word == "!") {
      b = any = true;
    } else if (same_word(word, "<eol>") || same_word(word, "<none>")) {
      // Without line breaks of its own the score still needs systems: the
      // line ends stand.
      ends = any = true;
    }
  }
  if (!any) return false;
  line_ends = ends;
  dollar = d;
  bang = b;
  return true;
}

}  // namespace

void VoiceReading::linebreak_line(std::string_view value) {
  read_linebreak(value, tune_.breaks_at_line_ends, tune_.breaks_at_dollar, tune_.breaks_at_bang);
}

void VoiceReading::file_linebreak_line(std::string_view value) {
  read_linebreak(value, file_breaks_at_line_ends_, file_breaks_at_dollar_, file_breaks_at_bang_);
}

namespace {

void take_midi(const MidiLine& m, VoiceSound& sound) {
  if (m.program && sound.program < 0) sound.program = m.value;
  if (m.transpose && !sound.has_transposition) {
    sound.has_transposition = true;
    sound.transposition = m.value;
  }
}

}  // namespace

void VoiceReading::midi_line(std::string_view value) {
  const MidiLine m = read_midi_line(value);
  if (!m.program && !m.transpose) return;
  TuneVoices& tv = tune_;
  // In the header the line after a V: line is that voice's; in the body the
  // voice being read takes it; else the tune's, for every voice.
  const int voice = tv.in_header ? tv.defined_last : tv.current;
  take_midi(m, voice >= 0 ? tv.voices[static_cast<size_t>(voice)].sound : tv.sound);
}

void VoiceReading::file_midi_line(std::string_view value) {
  const MidiLine m = read_midi_line(value);
  take_midi(m, file_sound_);
}

namespace {

// The meter in force where a voice's line (or its last piece) begins, for
// its staff.
void take_meter(VoiceLine& line, const Meter& meter) {
  line.meter_numerator = meter.numerator;
  line.meter_denominator = meter.denominator;
  line.alla_breve = meter.alla_breve;
  line.meter_line = meter.line;
  line.meter_column = meter.column;
}

}  // namespace

void VoiceReading::new_line_here() {
  TuneVoice& v = tune_.voices[static_cast<size_t>(tune_.current)];
  end_voice_piece();
  open_line(v);
  take_meter(v.lines.back(), r_.fields.meter);
}

void VoiceReading::open_line(TuneVoice& v) {
  r_.carried.continues_system = false;
  v.dollar_break = false;
  if (v.lines.empty()) v.key_before = r_.carried.last_key_written;
  // Each line of a voice is a system of the score, which holds at most
  // 32767: the line that would make one more fails at once.
  if (r_.score.system_count() + static_cast<int>(v.lines.size()) >= INT16_MAX) fail_list_full("systems in the score");
  v.lines.emplace_back();
  VoiceLine& line = v.lines.back();
  line.notes = r_.score.make_voice();
  r_.score.use_voice(line.notes);
  r_.actions.add_system_start_signs();
  note_meter_sign();
  clef_written_ = r_.fields.clef.code;
  line.signs = line.notes->note_objects.count;
  bar_voice_ = &v;  // the voice being read
}

void VoiceReading::note_meter_sign() {
  const Meter& meter = r_.fields.meter;
  if (meter.numerator <= 255) return;
  NoteObject* sign = r_.score.last_note_object();
  if (sign != nullptr && sign->kind == NoteObjectKind::Meter) r_.score.note_place(sign, meter.line, meter.column);
}

void VoiceReading::start_voice_piece() {
  end_overlay();
  TuneVoice& v = tune_.voices[static_cast<size_t>(tune_.current)];
  if (v.piece_of_line == tune_.music_lines) {  // back to it in the same music line
    r_.score.use_voice(v.lines.back().notes);
    return;
  }
  // Where systems break at "$" alone, a line end goes on in the system.
  const bool goes_on = r_.carried.continues_system || (!tune_.breaks_at_line_ends && !v.dollar_break);
  // Its objects from here on are this music line's, which w: lines follow.
  v.before_piece = goes_on && !v.lines.empty() ? v.lines.back().notes->note_objects.tail : nullptr;
  if (goes_on && !v.lines.empty()) {
    // The voice's line goes on.
    r_.score.use_voice(v.lines.back().notes);
    const bool show_clef = r_.fields.clef.code != clef_written_;
    r_.actions.add_continuation_signs(show_clef);
    note_meter_sign();
    if (show_clef) clef_written_ = r_.fields.clef.code;
  } else {
    open_line(v);
  }
  v.piece_of_line = tune_.music_lines;
  v.piece_line = v.lines.size() - 1;
  take_meter(v.lines.back(), r_.fields.meter);
}

void VoiceReading::end_voice_piece() {
  if (tune_.current < 0) return;
  TuneVoice& v = tune_.voices[static_cast<size_t>(tune_.current)];
  if (v.lines.empty() || v.piece_of_line != tune_.music_lines) return;  // no piece in this line
  end_piece_of(v);
}

void VoiceReading::end_piece_of(TuneVoice& v) {
  VoiceLine& line = v.lines.back();
  line.tempo = line_tempo_.of(r_.fields.tempo, r_.fields.unit_length.length);
  if (r_.fields.meter.denominator == 8 && r_.fields.meter.numerator == 6) line.six_eight = true;
}

void VoiceReading::begin_music_line() {
  TuneVoices& tv = tune_;
  tv.in_header = false;
  ++tv.music_lines;
  if (!tv.tempo_reset) {
    // A Q field of the tune header does not outlive the first music line.
    tv.tempo_reset = true;
    r_.fields.tempo.start_from(r_.defaults.tempo);
  }
  in_music_line_ = true;
  // A line that opens with [V:...] belongs to that voice from its start.
  const std::string_view line = r_.cursor.rest_of_line();
  size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  const bool opens_with_voice = line.substr(first).starts_with("[V:") &&
                                !first_word(field_value(line.substr(first + 3), true)).empty();
  if (!opens_with_voice) {
    if (tv.current < 0) {
      // Music before any voice is chosen belongs to the first one defined,
      // or to the tune's first voice (which the first V: field names).
      if (tv.voices.empty()) tv.voices.add();
      select_voice(0);
    }
    start_voice_piece();
  }
}

void VoiceReading::end_music_line() {
  TuneVoices& tv = tune_;
  end_overlay();
  in_music_line_ = false;
  // The w: lines after it go to the notes of the voice it ends in.
  tv.lyrics_voice = -1;
  if (tv.current < 0) return;
  TuneVoice& v = tv.voices[static_cast<size_t>(tv.current)];
  if (v.lines.empty() || v.piece_of_line != tv.music_lines) return;  // no piece in this line
  end_piece_of(v);
  if (r_.carried.bar.filled > 0) v.last_line = r_.cursor.line_number();
  const LyricPlace place{v.before_piece, v.lines[v.piece_line].notes->note_objects.head,
                         v.lines.back().notes->note_objects.tail};
  if (place.last != place.after) {
    v.words_place = place;
    v.words_place_waits = true;
    tv.lyrics_voice = tv.current;
  }
}

void VoiceReading::bar_line() {
  // Bar lines are read in music lines only.
  TuneVoice* const v = bar_voice_;
  if (v == nullptr) [[unlikely]] return bar_line_in_overlay();
  end_bar(*v);
}

void VoiceReading::bar_line_in_overlay() {
  // Else no voice with a line is read, and the bar line ends no bar.
  if (tune_.overlay_voice >= 0) end_overlay_at_bar(tune_.voices[static_cast<size_t>(tune_.overlay_voice)]);
}

void VoiceReading::end_bar(TuneVoice& v) {
  // Bar lines with nothing between them end one bar (grace notes count
  // nothing).
  if (r_.carried.bar.filled == 0) return;
  v.last_line = r_.cursor.line_number();
  std::vector<const NoteObject*>& ends = v.bar_ends;
  const NoteObject* const end = v.lines.back().notes->note_objects.tail;
  // The list grows out of line, so that a bar line costs a store.
  if (ends.size() == ends.capacity()) [[unlikely]]
    return add_bar_end_growing(ends, end);
  ends.push_back(end);
}

void VoiceReading::add_bar_end_growing(std::vector<const NoteObject*>& ends, const NoteObject* end) {
  ends.push_back(end);
}

void VoiceReading::end_overlay_at_bar(TuneVoice& v) {
  // A bar line the plain reading has just put into the overlay belongs to
  // the voice: the overlay ends with its bar.
  Queue<NoteObject>& q = r_.score.current_voice()->note_objects;
  NoteObject* bar = q.tail;
  if (bar != nullptr && bar->kind == NoteObjectKind::BarLine) {
    NoteObject* before = nullptr;
    for (NoteObject* o = q.head; o != bar; o = o->next) before = o;
    if (before == nullptr) {
      q.clear();
    } else {
      before->next = nullptr;
      q.tail = before;
      --q.count;
    }
    bar->next = nullptr;
    v.lines.back().notes->note_objects.append(bar, "notes and signs in one system");
  }
  end_overlay();
  end_bar(v);
}

void VoiceReading::end_overlay() {
  TuneVoices& tv = tune_;
  if (tv.overlay_voice < 0) return;
  TuneVoice& v = tv.voices[static_cast<size_t>(tv.overlay_voice)];
  tv.overlay_voice = -1;
  tv.overlay_level = 0;
  if (!v.lines.empty()) r_.score.use_voice(v.lines.back().notes);
  find_bar_voice();
}

bool VoiceReading::element() {
  TuneVoices& tv = tune_;
  Cursor& c = r_.cursor;
  const char e = c.current();
  if (e == '$' || (e == '!' && tv.breaks_at_bang)) {
    // A line break of the score where I:linebreak names it; else nothing.
    c.advance();
    const bool breaks = e == '!' || tv.breaks_at_dollar;
    if (!breaks || tv.current < 0 || !in_music_line_) return true;
    TuneVoice& v = tv.voices[static_cast<size_t>(tv.current)];
    if (v.lines.empty() || v.piece_of_line != tv.music_lines) return true;
    end_overlay();
    // At the line's end the next line starts the system; inside it, the
    // rest of the line.
    const std::string_view rest = c.rest_of_line();
    const size_t next = rest.find_first_not_of(" \t\\");
    if (next == std::string_view::npos || rest[next] == '%')
      v.dollar_break = true;
    else
      new_line_here();
    return true;
  }
  if (e != '&') return false;
  c.advance();
  // An overlay: the music after "&" up to the bar line stands beside the
  // bar, in the staff's next voice (three overlays at most).
  if (tv.current < 0 || !in_music_line_) return true;
  TuneVoice& v = tv.voices[static_cast<size_t>(tv.current)];
  if (v.lines.empty() || v.piece_of_line != tv.music_lines) return true;
  const size_t level = tv.overlay_voice == tv.current ? tv.overlay_level + 1 : 1;
  if (level > 3) return true;  // the music goes on in the last overlay
  if (v.overlays.size() < level) v.overlays.resize(level);
  Voice* notes = r_.score.make_voice();
  v.overlays[level - 1].push_back(OverlayBar{v.bar_ends.size(), notes});
  r_.score.use_voice(notes);
  tv.overlay_voice = tv.current;
  tv.overlay_level = level;
  bar_voice_ = nullptr;  // its bar lines end the overlay first
  return true;
}

TuneVoice* VoiceReading::lyrics_voice() {
  if (tune_.lyrics_voice < 0) return nullptr;
  return &tune_.voices[static_cast<size_t>(tune_.lyrics_voice)];
}

TuneVoiceList& VoiceReading::finished_voices() {
  end_overlay();
  if (tune_.current >= 0) save_voice_state(tune_.voices[static_cast<size_t>(tune_.current)].state);
  return tune_.voices;
}

void VoiceReading::plan_staves() {
  TuneVoices& tv = tune_;
  // The staves: the groups of %%score, then every other voice with music on
  // a staff of its own, in the order of the voices' first appearance.
  std::vector<TuneStaff>& staves = tv.staves;
  staves.clear();
  tv.staff_of_group.clear();
  std::vector<bool>& placed = placed_;
  placed.assign(tv.voices.size(), false);
  for (const auto& group : tv.score_groups) {
    TuneStaff s;
    for (const std::string& id : group) {
      const int i = tv.find(id);
      if (i < 0 || placed[static_cast<size_t>(i)] || tv.voices[static_cast<size_t>(i)].lines.empty()) continue;
      if (s.voices.size() == 4) break;  // a staff holds four voices
      placed[static_cast<size_t>(i)] = true;
      s.voices.push_back(i);
    }
    tv.staff_of_group.push_back(s.voices.empty() ? -1 : static_cast<int>(staves.size()));
    if (!s.voices.empty()) staves.push_back(std::move(s));
  }
  for (size_t i = 0; i < tv.voices.size(); ++i) {
    if (placed[i] || tv.voices[i].lines.empty()) continue;
    staves.emplace_back().voices.push_back(static_cast<int>(i));
  }
  if (staves.size() > 255) fail("more than 255 staves in one tune");
}

namespace {

// Where the first voice's lines end: after `bars` whole bars and `offset`
// into the next (in the scaled lengths).
struct BarCut {
  size_t bars = 0;
  int64_t offset = 0;
};

// The first voice's systems, as its lines break them.
struct SystemPlan {
  std::vector<BarCut> cuts;           // one per system
  std::vector<int64_t> bar_lengths;   // its bars' lengths
  const std::vector<VoiceLine>* lines = nullptr;
};

// Each object of a voice's lines in turn, and whether it is one of the
// signs its line starts a system with.
template <typename F>
void for_each_object(std::vector<VoiceLine>& lines, F f) {
  for (size_t j = 0; j < lines.size(); ++j) {
    NoteObject* o = lines[j].notes->note_objects.head;
    const int16_t count = lines[j].notes->note_objects.count;
    for (int16_t n = 0; n < count; ++n) {
      NoteObject* const next = o->next;  // the walk may link o anew
      f(*o, j, n < lines[j].signs);
      o = next;
    }
  }
}

// A voice poured into the systems of the plan, bar by bar: its bars in the
// first voice's systems, every system's piece starting with the clef and
// key in force, the signs of its own line starts dropped where they change
// nothing, and the bars it lacks as rests.
class Pouring {
 public:
  Pouring(ScoreData& score, const SystemPlan& plan) : score_(score), plan_(plan) {}

  std::vector<VoiceLine> pour(TuneVoice& v) {
    const size_t systems = plan_.cuts.size();
    out_.assign(systems, VoiceLine());
    for (size_t k = 0; k < systems; ++k) {
      out_[k].notes = score_.make_voice();
      out_[k].tempo = (*plan_.lines)[k].tempo;
      out_[k].six_eight = (*plan_.lines)[k].six_eight;
    }
    const VoiceLine& first = v.lines.front();
    numerator_ = first.meter_numerator;
    denominator_ = first.meter_denominator;
    alla_breve_ = first.alla_breve;
    last_key_written_ = v.key_before;
    mark_meter(0);
    size_t bar_end = 0;
    for_each_object(v.lines, [&](NoteObject& o, size_t, bool start_sign) {
      while (k_ + 1 < systems && reached(plan_.cuts[k_])) open_next();
      if (!in_bar_) {
        in_bar_ = true;
        bar_system_.push_back(k_);
      }
      take(o, start_sign);
      extra_ += extra_bars(o);
      if (bar_end < v.bar_ends.size() && &o == v.bar_ends[bar_end]) {
        ++bar_end;
        end_bar();
      }
    });
    if (notes_ > 0)
      count_bar();  // the last bar needs no bar line
    else if (in_bar_)
      bar_system_.pop_back();
    held_bars_ = bars_;
    if (notes_ > 0) --bars_;
    // The bars it lacks, to the end of the first voice's.
    for (;;) {
      fill_to(plan_.cuts[k_]);
      if (k_ + 1 == systems) break;
      open_next();
    }
    return std::move(out_);
  }
  size_t held_bars() const { return held_bars_; }
  // Per bar of the voice: the system it begins in, and its length.
  std::vector<size_t>& bar_systems() { return bar_system_; }
  std::vector<int64_t>& bar_lengths() { return bar_lengths_; }

 private:
  // A bar ends: one bar, or the bars a multi-measure rest in it stands for.
  void end_bar() {
    count_bar();
    extra_ = 0;
    in_bar_ = false;
    length_ = 0;
    notes_ = 0;
  }
  // The bar being read counted, and the bars beyond it that its
  // multi-measure rests stand for, each of its length and in its system.
  void count_bar() {
    for (size_t i = 0; i < extra_; ++i) {
      bar_lengths_.push_back(length_);
      bar_system_.push_back(k_);
    }
    bars_ += 1 + extra_;
    bar_lengths_.push_back(length_);
  }
  bool reached(const BarCut& cut) const {
    return bars_ > cut.bars || (bars_ == cut.bars && length_ >= cut.offset);
  }
  void open_next() {
    if (needs_signs_) put_signs();
    ++k_;
    needs_signs_ = true;
    mark_meter(k_);
  }
  void mark_meter(size_t k) {
    out_[k].meter_numerator = numerator_;
    out_[k].meter_denominator = denominator_;
    out_[k].alla_breve = alla_breve_;
  }
  void put_signs() {
    needs_signs_ = false;
    score_.use_voice(out_[k_].notes);
    score_.add_clef(clef_);
    // No signature needs no key object, unless the key written last had one.
    if (key_ != 7 || last_key_written_ != 7) {
      score_.add_key_signature(key_);
      last_key_written_ = key_;
    }
    out_[k_].signs = out_[k_].notes->note_objects.count;
  }
  void append(NoteObject& o) {
    if (needs_signs_) put_signs();
    Queue<NoteObject>& q = out_[k_].notes->note_objects;
    q.append(&o, "notes and signs in one system");
  }
  void take(NoteObject& o, bool start_sign) {
    if (o.kind == NoteObjectKind::Clef) {
      const bool same = o.clef == clef_;
      clef_ = o.clef;
      // At a system's start the clef in force is shown there; a line's
      // own clef stays where it changes one.
      if (needs_signs_ || (start_sign && same)) return;
    } else if (o.kind == NoteObjectKind::KeySignature) {
      const bool same = o.key_signature == key_;
      key_ = o.key_signature;
      if (needs_signs_ || (start_sign && same)) return;
      last_key_written_ = key_;
    } else if (o.kind == NoteObjectKind::Meter) {
      numerator_ = o.meter_numerator;
      denominator_ = o.meter_denominator;
      alla_breve_ = o.alla_breve;
      if (needs_signs_) mark_meter(k_);
    }
    append(o);
    if (o.kind == NoteObjectKind::Rest || o.kind == NoteObjectKind::Chord) {
      length_ += sounding_length(o);
      if (!o.is_grace) ++notes_;
    }
  }
  void fill_to(const BarCut& cut) {
    if (needs_signs_) put_signs();
    score_.use_voice(out_[k_].notes);
    while (bars_ < cut.bars) {
      const int64_t bar = bars_ < plan_.bar_lengths.size() ? plan_.bar_lengths[bars_] : 0;
      if (bar > length_) add_filling_rests(score_, bar - length_);
      ++bars_;
      length_ = 0;
    }
    if (bars_ == cut.bars && cut.offset > length_) {
      add_filling_rests(score_, cut.offset - length_);
      length_ = cut.offset;
    }
  }

  ScoreData& score_;
  const SystemPlan& plan_;
  std::vector<VoiceLine> out_;
  size_t k_ = 0;
  bool needs_signs_ = true;
  ClefCode clef_ = kTrebleClef;
  int16_t key_ = 7;
  int16_t last_key_written_ = 7;
  int16_t numerator_ = 0;
  int16_t denominator_ = 0;
  bool alla_breve_ = false;
  size_t bars_ = 0;     // the bars ended so far
  size_t extra_ = 0;    // the bars beyond one of the bar being read (its multi-measure rests')
  int64_t length_ = 0;  // of the bar being read
  int notes_ = 0;       // its rests and chords
  size_t held_bars_ = 0;
  bool in_bar_ = false;
  std::vector<size_t> bar_system_;
  std::vector<int64_t> bar_lengths_;
};

// The overlays of a voice: each bar of an overlay beside its bar of the
// voice, in the system that bar begins in, after rests for the bars of the
// system before it; each overlay bar filled with rests to its bar's length.
void pour_overlays(ScoreData& score, TuneVoice& v, const std::vector<size_t>& bar_system,
                   const std::vector<int64_t>& bar_lengths, size_t systems) {
  std::vector<size_t> first_of(systems, SIZE_MAX);
  for (size_t b = bar_system.size(); b-- > 0;)
    if (bar_system[b] < systems) first_of[bar_system[b]] = b;
  auto bar_length = [&bar_lengths](size_t b) { return b < bar_lengths.size() ? bar_lengths[b] : 0; };
  v.overlay_lines.assign(v.overlays.size(), std::vector<VoiceLine>());
  for (size_t level = 0; level < v.overlays.size(); ++level) {
    std::vector<VoiceLine>& out = v.overlay_lines[level];
    out.assign(systems, VoiceLine());
    std::vector<size_t> next_bar(systems, 0);
    for (const OverlayBar& ob : v.overlays[level]) {
      size_t k = ob.bar < bar_system.size() ? bar_system[ob.bar] : systems - 1;
      if (k >= systems) k = systems - 1;
      if (out[k].notes == nullptr) {
        out[k].notes = score.make_voice();
        next_bar[k] = first_of[k] == SIZE_MAX ? ob.bar : first_of[k];
      }
      score.use_voice(out[k].notes);
      for (size_t b = next_bar[k]; b < ob.bar; ++b) add_filling_rests(score, bar_length(b));
      Queue<NoteObject>& q = out[k].notes->note_objects;
      NoteObject* o = ob.notes->note_objects.head;
      int64_t length = 0;
      for (int16_t n = ob.notes->note_objects.count; n > 0; --n) {
        NoteObject* const next = o->next;
        length += sounding_length(*o);
        q.append(o, "notes and signs in one system");
        o = next;
      }
      if (bar_length(ob.bar) > length) add_filling_rests(score, bar_length(ob.bar) - length);
      next_bar[k] = ob.bar + 1;
    }
  }
}

}  // namespace

void VoiceReading::pour_into_systems() {
  TuneVoices& tv = tune_;
  // A voice's lines are linked, so that its objects can be walked from any
  // of them to a later one (the lyrics do).
  for (TuneVoice& v : tv.voices) {
    NoteObject* tail = nullptr;
    for (VoiceLine& line : v.lines) {
      Queue<NoteObject>& q = line.notes->note_objects;
      if (q.count == 0) continue;
      if (tail != nullptr) tail->next = q.head;
      tail = q.tail;
    }
  }
  plan_staves();
  if (tv.staves.empty()) return;
  bool overlays = false;
  size_t with_music = 0;
  for (const TuneVoice& v : tv.voices) {
    overlays = overlays || !v.overlays.empty();
    with_music += v.lines.empty() ? 0 : 1;
  }
  if (with_music <= 1 && !overlays) return;  // one voice: its lines are the systems

  // The first voice's systems.
  const int first_index = tv.staves.front().voices.front();
  TuneVoice& first = tv.voices[static_cast<size_t>(first_index)];
  SystemPlan plan;
  plan.lines = &first.lines;
  {
    size_t bar_end = 0;
    size_t bars = 0;
    size_t extra = 0;  // the bars beyond one of the bar being read (its multi-measure rests')
    int64_t length = 0;
    int notes = 0;
    size_t line_of_bar = SIZE_MAX;  // where the bar being read began
    std::vector<size_t> bar_line;   // per bar, the line it began in
    size_t line_now = 0;
    // The bar being read counted: its length and the line it began in, for
    // it and for each bar beyond it that its multi-measure rests stand for.
    auto count_bar = [&]() {
      bars += 1 + extra;
      for (size_t i = 0; i <= extra; ++i) {
        plan.bar_lengths.push_back(length);
        bar_line.push_back(line_of_bar);
      }
    };
    for_each_object(first.lines, [&](NoteObject& o, size_t line, bool) {
      while (line_now < line) {  // the end of a line: a system's end
        plan.cuts.push_back(BarCut{bars, length});
        ++line_now;
      }
      if (line_of_bar == SIZE_MAX) line_of_bar = line;
      length += sounding_length(o);
      extra += extra_bars(o);
      if ((o.kind == NoteObjectKind::Rest || o.kind == NoteObjectKind::Chord) && !o.is_grace) ++notes;
      if (bar_end < first.bar_ends.size() && &o == first.bar_ends[bar_end]) {
        ++bar_end;
        count_bar();
        extra = 0;
        line_of_bar = SIZE_MAX;
        length = 0;
        notes = 0;
      }
    });
    if (notes > 0) {
      count_bar();
      length = 0;
    }
    while (plan.cuts.size() < first.lines.size()) plan.cuts.push_back(BarCut{bars, length});
    plan.cuts.back() = BarCut{bars, 0};
    first.bar_count = bars;
    first.bar_system = std::move(bar_line);
  }

  // Every other voice poured into them; the first that holds another number
  // of bars is told.
  for (size_t i = 0; i < tv.voices.size(); ++i) {
    TuneVoice& v = tv.voices[i];
    if (static_cast<int>(i) == first_index || v.lines.empty()) continue;
    Pouring pouring(r_.score, plan);
    v.lines = pouring.pour(v);
    v.bar_count = pouring.held_bars();
    if (!v.overlays.empty())
      pour_overlays(r_.score, v, pouring.bar_systems(), pouring.bar_lengths(), plan.cuts.size());
    if (v.bar_count != first.bar_count && !r_.warnings.told(WarningKind::UnevenVoices)) {
      r_.warnings.add(WarningKind::UnevenVoices,
                      "voice " + v.id + " holds " + std::to_string(v.bar_count) + " bars, voice " +
                          (first.id.empty() ? std::string("1") : first.id) + " " + std::to_string(first.bar_count) +
                          "; its bars follow the first voice's systems",
                      v.last_line, 1);
    }
  }
  if (!first.overlays.empty()) pour_overlays(r_.score, first, first.bar_system, plan.bar_lengths, plan.cuts.size());
}

void VoiceReading::make_systems() {
  TuneVoices& tv = tune_;
  if (tv.staves.empty() && !tv.voices.empty()) plan_staves();
  std::vector<TuneStaff>& staves = tv.staves;

  const size_t systems = line_count();
  for (size_t k = 0; k < systems; ++k) {
    r_.score.add_system();
    System& system = *r_.score.current_system();
    bool first_staff = true;
    for (size_t p = 0; p < staves.size(); ++p) {
      bool first_voice = true;
      size_t on_staff = 0;
      auto attach = [&](VoiceLine& line) {
        if (on_staff == 4) return;  // a staff holds four voices
        ++on_staff;
        if (first_voice) {
          r_.score.add_staff(k == 0 && first_staff ? 12 : 0);
          Staff& staff = *r_.score.current_staff();
          staff.layout = static_cast<uint8_t>(p);
          staff.meter_numerator = line.meter_numerator;
          staff.meter_denominator = line.meter_denominator;
          staff.alla_breve = line.alla_breve;
          if (line.meter_numerator > 255) [[unlikely]]
            r_.score.note_place(&staff, line.meter_line, line.meter_column);
          if (first_staff) system.tempo = line.tempo;
          first_staff = false;
        } else {
          // Only a staff's first voice carries the clef, key and meter.
          Queue<NoteObject>& q = line.notes->note_objects;
          while (q.count > 0 && (q.head->kind == NoteObjectKind::Clef || q.head->kind == NoteObjectKind::KeySignature ||
                                 q.head->kind == NoteObjectKind::Meter)) {
            q.head = q.head->next;
            if (--q.count == 0) q.tail = nullptr;
          }
        }
        if (line.six_eight) system.beam_mode = 3;
        r_.score.attach_voice(line.notes);
        first_voice = false;
      };
      for (int vi : staves[p].voices) {
        TuneVoice& v = tv.voices[static_cast<size_t>(vi)];
        if (v.lines.size() <= k) continue;
        attach(v.lines[k]);
        for (std::vector<VoiceLine>& overlay : v.overlay_lines)
          if (k < overlay.size() && overlay[k].notes != nullptr) attach(overlay[k]);
      }
    }
  }

  // The braces and brackets over the staves, by staff.
  std::vector<StaffBracket> brackets;
  auto by_staff = [&](const std::vector<std::pair<int, int>>& groups, bool brace) {
    for (const auto& [from, to] : groups) {
      if (from >= static_cast<int>(tv.staff_of_group.size()) || to >= static_cast<int>(tv.staff_of_group.size())) continue;
      const int a = tv.staff_of_group[static_cast<size_t>(from)];
      const int b = tv.staff_of_group[static_cast<size_t>(to)];
      if (a >= 0 && b > a) brackets.push_back(StaffBracket{static_cast<int16_t>(a), static_cast<int16_t>(b), brace});
    }
  };
  by_staff(tv.score_brackets, false);
  by_staff(tv.score_braces, true);
  // The staff positions: their names from the first voice that takes them
  // (the staves of a brace all from its first, as readers name the part
  // they make of them after its last staff), their sound, lines and
  // percussion from it too, the brackets, and the key each carries on to
  // the next tune.
  Score& parts = r_.score.score_parts();
  for (size_t p = 0; p < staves.size(); ++p) {
    size_t named_by = p;
    for (const StaffBracket& br : brackets)
      if (br.brace && static_cast<int>(p) >= br.from && static_cast<int>(p) <= br.to) named_by = static_cast<size_t>(br.from);
    const TuneVoice& own = tv.voices[static_cast<size_t>(staves[p].voices.front())];
    if (parts.staff_layouts.size() <= p) {  // the first tune to take this position
      const TuneVoice& first = tv.voices[static_cast<size_t>(staves[named_by].voices.front())];
      StaffLayout layout{first.name, first.short_name};
      const int16_t program = own.sound.program >= 0 ? own.sound.program : tv.sound.program;
      layout.program = program >= 0 ? program : 0;
      layout.transposition = own.sound.has_transposition ? own.sound.transposition
                                                         : tv.sound.has_transposition ? tv.sound.transposition : 0;
      layout.percussion = own.percussion;
      layout.staff_lines = own.staff_lines;
      parts.staff_layouts.push_back(layout);
    }
    if (last_key_at_position_.size() <= p) last_key_at_position_.resize(p + 1, 7);
    last_key_at_position_[p] = own.state.last_key_written;
  }
  for (const StaffBracket& b : brackets) {
    bool known = false;
    for (const StaffBracket& br : parts.brackets) known = known || (br.from == b.from && br.to == b.to);
    if (!known) parts.brackets.push_back(b);
  }

  // The voice read last leaves its fields in force for the next tune, as
  // the one voice of the plain reading does.  The tune's last system stays
  // until the next tune begins (or the score is finished), so that a
  // %%newpage between the two can still break the page after it.
  r_.score.release_nodes();
  tv.clear();
}

}  // namespace brevane
