// The extended reading's events, each handed to its room.
#include "ExtendedReading.h"

namespace brevane {

std::unique_ptr<ReadingEvents> make_extended_reading(const ReaderParts& parts) {
  return std::make_unique<ExtendedReading>(parts);
}

void ExtendedReading::tune_started() {
  voices_.tune_started();
  texts_.tune_started();
  endings_.tune_started();
  systems_before_tune_ = r_.score.system_count();
  listen_for_notes();
}

void ExtendedReading::tune_ended() {
  // The voices poured into the first voice's systems; the texts waiting
  // for the tune's first or last note; the endings' spans; the words below
  // the last system; then ties, wedges, trill lines and articulations from
  // the marks left on the notes (the overlays' too), then the lyrics (which
  // no second note of a tie takes); every note's texts in their rows (the
  // endings and words have joined them, the marks left them); then the
  // tune's systems, the first of a tune after another starting its bar
  // count again.
  TuneVoiceList& voices = voices_.finished_voices();
  voices_.pour_into_systems();
  // Texts put on notes now may join others there.
  size_t objects = r_.score.draw_object_count();
  texts_.tune_ended(voices);
  const bool texts_put = r_.score.draw_object_count() != objects;
  for (TuneVoice& v : voices) endings_.resolve_endings(v);
  objects = r_.score.draw_object_count();
  texts_.put_words(voices);
  if (texts_put || r_.score.draw_object_count() != objects) marks_.texts_put_on_notes();
  // Where no note holds a mark or two texts but for those the texts room
  // gave texts beside others, those are the notes whose rows are laid out,
  // and the pass, walking a voice with words, gathers none.
  crowded_.clear();
  const bool walks_notes = marks_.walks_notes();
  if (!walks_notes) crowded_.swap(texts_joined_);
  texts_joined_.clear();
  const std::vector<const NoteObject*>* after_bars = nullptr;  // sorted once, where a voice has words
  for (TuneVoice& v : voices) {
    marks_.resolve_marks(v, walks_notes ? &crowded_ : nullptr);
    for (const std::vector<VoiceLine>& overlay : v.overlay_lines) {
      TuneVoice beside;
      for (const VoiceLine& line : overlay)
        if (line.notes != nullptr) beside.lines.push_back(line);
      marks_.resolve_marks(beside);
    }
    if (!v.has_verses) continue;
    if (after_bars == nullptr) after_bars = &marks_.notes_after_bars();
    lyrics_.put_lyrics(v, *after_bars);
  }
  marks_.tune_ended(r_.score.pending_draw_objects());
  texts_.lay_out(crowded_);
  if (systems_before_tune_ > 0) r_.score.restart_bar_count_at_next_system();
  voices_.make_systems();
  listen_for_notes();
}

void ExtendedReading::file_ended() { texts_.file_ended(); }

void ExtendedReading::note_appended_to_rooms(NoteObject& note) {
  if (texts_.waits_for_note()) {
    texts_.note_appended(note);
    // The texts it puts on the note may join others there (a tune's title
    // block on its first note, in most tunes): the note's rows are laid out
    // even where the marks' pass passes the tune over.  That pass leaves the
    // rows of an overlay's notes as they are, and walks a tune that gives
    // one such texts.
    if (r_.score.pending_draw_objects().count >= 2) {
      if (voices_.in_overlay())
        marks_.texts_put_on_notes();
      else
        texts_joined_.push_back(&note);
    }
  }
  marks_.note_appended(note);
  listen_for_notes();
}

namespace {

// The rest of a line after its directive's word ("%%MIDI", "I:linebreak"),
// or nothing where the word does not follow.
bool after_word(std::string_view line, std::string_view word, std::string_view& rest) {
  if (!line.starts_with(word)) return false;
  rest = line.substr(word.size());
  return rest.empty() || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '=';
}

}  // namespace

void ExtendedReading::file_header_line(std::string_view line) {
  std::string_view rest;
  if (after_word(line, "%%MIDI", rest) || after_word(line, "I:MIDI", rest))
    voices_.file_midi_line(rest);
  else if (after_word(line, "%%linebreak", rest) || after_word(line, "I:linebreak", rest))
    voices_.file_linebreak_line(rest);
}

void ExtendedReading::new_page() {
  // Among a tune's music lines the page breaks after the system of the last
  // line before it.  In the tune's header it comes too late for the tune
  // before, whose systems have gone to the file.
  const size_t lines = voices_.line_count();
  if (lines > 0) r_.score.break_page_after(systems_before_tune_ + static_cast<int>(lines));
}

void ExtendedReading::comment_line(std::string_view line) {
  if (!line.starts_with("%%")) return;  // a comment and no more, as most are
  std::string_view rest;
  if (line.starts_with("%%score"))
    voices_.score_line(line.substr(7));
  else if (line.starts_with("%%staves"))
    voices_.score_line(line.substr(8));
  else if (after_word(line, "%%MIDI", rest))
    voices_.midi_line(rest);
  else if (after_word(line, "%%linebreak", rest))
    voices_.linebreak_line(rest);
  else if (line.starts_with("%%newpage"))
    new_page();
}

void ExtendedReading::line_between_tunes(std::string_view line) {
  // The page breaks after the last system of the tune before, which stays
  // until the next tune begins.  After a tune without music that system has
  // gone to the file with the start of that tune, as it has for a %%newpage
  // in a tune's header.
  if (line.starts_with("%%newpage") && r_.score.system_count() > systems_before_tune_)
    r_.score.break_page_after(r_.score.system_count());
}

void ExtendedReading::field(char letter, std::string_view value, bool inline_field) {
  // Each room's field is its last step, so that most fields pass through
  // here without a frame.
  switch (letter) {
    case 'V':
      return voices_.voice_field(value, inline_field);
    case 'K':
      return voices_.key_field(value, inline_field);
    case 'w':
      if (!inline_field) return lyrics_field(value);
      return;
    case 'I':
      return instruction_field(value, inline_field);
    default:
      return text_field(letter, value, inline_field);
  }
}

void ExtendedReading::instruction_field(std::string_view value, bool inline_field) {
  std::string_view rest;
  if (after_word(value, "MIDI", rest))
    voices_.midi_line(rest);
  else if (after_word(value, "linebreak", rest))
    voices_.linebreak_line(rest);
  text_field('I', value, inline_field);
}

void ExtendedReading::lyrics_field(std::string_view value) {
  lyrics_.lyrics_line(voices_.lyrics_voice(), value, r_.cursor.line_number());
}

void ExtendedReading::text_field(char letter, std::string_view value, bool inline_field) {
  texts_.field(letter, value, !voices_.in_header(), voices_.first_line_begun(), inline_field);
  listen_for_notes();
}

void ExtendedReading::music_line() {
  // The tune's header texts wait in the texts room for its first note that
  // is no grace note (the plain reading's, on the line's first note, are
  // not taken).
  voices_.begin_music_line();
  r_.actions.read_elements_of_line();
  voices_.end_music_line();
}

}  // namespace brevane
