// The ABC reader: turns ABC text into the score tree of a ScoreData.
//
// One AbcReader reads one input, line by line and character by character,
// through its cursor.  Every header field and music element is interpreted
// when it is met, and score objects are appended to the tree as they arise.
// The state that lasts beyond one element lives in small types of its own:
// the fields in force, the file's defaults, the texts waiting for a tune's
// first note, and what one element or line leaves for the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Options.h"
#include "../ScoreData/ScoreData.h"
#include "../ScoreData/Warnings.h"
#include "ByteSource.h"
#include "Clefs.h"
#include "Cursor.h"
#include "Decorations.h"
#include "Fields.h"
#include "Lyrics.h"
#include "Notes.h"
#include "Voices.h"

namespace brevane {

// The fields in force while a tune is read.  Key and clef carry over from
// one tune to the next; the rest start from the file's defaults.
struct FieldsInForce {
  UnitNoteLength unit_length;
  Meter meter;
  Tempo tempo;
  Key key;
  ClefInForce clef;  // the clef every new system begins with: the treble clef but in the extended reading
};

// The L, Q and M lines before the first tune.
struct FileDefaults {
  UnitNoteLength unit_length;
  Meter meter;
  Tempo tempo;
};

// A tune's header texts, collected until its first music line puts them on
// the next rest or chord (each at most 255 bytes).
struct PendingTexts {
  std::string reference;  // the X lines
  std::string titles;     // the T lines, joined by "  -  "
  std::string comments;   // B, C, N, O, R and Z, with their continuation lines
  std::string tempo;      // the extended reading: the tune's Q field as a text

  void clear() {
    reference.clear();
    titles.clear();
    comments.clear();
    tempo.clear();
  }
};

// What one element leaves for the next one, and one line for the next line.
struct CarriedState {
  bool in_grace_group = false;      // between "{" and "}"
  int16_t tuplet_code = 0;          // given to the notes of the open tuplet
  int16_t tuplet_notes_left = 0;    // how many of its notes are still to come
  int16_t broken_rhythm = 0;        // ">" count minus "<" count of the pair in progress
  bool completes_broken_rhythm = false;  // the next note is the second of a pair
  // The last note head read was no note letter.  An empty chord "[]" reads
  // no head and so goes by the element before it.
  bool last_head_failed = false;
  bool continues_system = false;    // the line held "\": the next music line goes on in this system
  bool key_changed = false;         // a K field whose key signature the score has not received
  int16_t last_key_written = 7;     // the key of the score's last key object (no signature before the first)
  bool tune_has_no_staff = false;   // from a tune's start until its first music line
  BarCount bar;
  BarAccidentals accidentals;
};

class AbcReader {
 public:
  // The reader appends to `score` and writes its console lines to `console`;
  // in debug mode it echoes the input there instead of the tune lines.  What
  // it cannot keep of the input without failing goes to `warnings`.
  AbcReader(ScoreData& score, ByteSink& console, const ConversionOptions& options, Warnings& warnings);
  AbcReader(const AbcReader&) = delete;
  AbcReader& operator=(const AbcReader&) = delete;

  void open(ByteSource& source) { cursor_.open(source, debug_ ? &console_ : nullptr, &warnings_); }
  // The whole input; a failure leaves with the cursor's line and column.
  void read_all();
  void close() { cursor_.close(); }

 private:
  friend class ReaderTestAccess;  // the reader's tests

  // A tune's header and body, up to a blank line.
  void read_tune();
  // A key object of the key in force.
  void add_key_object();
  // The signs a new system starts with (clef, key, a changed meter), and
  // those where a line goes on in the system before.
  void add_system_start_signs();
  void add_continuation_signs(bool show_clef);
  // The texts of a tune's header, waiting for its first rest or chord.
  void add_header_texts();
  // A field line takes the lines after it without a colon in their second
  // column as its continuation, but in the body of a tune of the extended
  // reading (after its K: field), where they are music.
  bool takes_continuation_lines() const { return !extended_ || voices_.in_header; }

  // The extended reading's voices and clefs (Voices.cpp).
  void begin_extended_tune();
  void finish_extended_tune();
  void read_extended_music_line();
  // A V: field or [V:...]: `value` is what follows the colon.
  void read_voice_field(std::string_view value, bool inline_field);
  // The clef a K: field (or its inline form) names, in force from here on.
  void read_clef_of_key_field(std::string_view value, bool inline_field);
  void read_score_line(std::string_view value);
  void select_voice(int index);
  void start_voice_piece();
  void end_voice_piece();
  void save_voice_state(TuneVoice& v) const;
  void load_voice_state(const TuneVoice& v);
  void change_clef(const ClefInForce& clef, bool mark_it);
  // Without the extended reading: the voice ids of the tune, to say once
  // that its voices are read as one.
  void count_plain_voice(std::string_view value);

  // The extended reading's marks, lyrics and long notes (Decorations.cpp,
  // Lyrics.cpp, Elements.cpp).
  void apply_decoration(std::string_view name);
  void resolve_marks(TuneVoice& v);
  void read_lyrics_line();
  void put_lyrics(TuneVoice& v);
  // One w: line of a verse on the notes from `next` on; false where its
  // syllables outnumber them.
  bool put_verse_piece(const LyricPiece& piece, int16_t verse, const std::vector<NoteObject*>& notes, size_t& next,
                       Syllable*& last);
  // A rest or chord longer than the longest the file has (a double whole
  // note with its dots), as several tied ones that are not.
  void append_long_note(int16_t length, bool is_rest, int16_t articulation);
  // A ninth or later head of a chord: the eight highest stay.
  void read_head_beyond_eight();
  // One element of a music line: a field, bar line, tuplet, slur, brace,
  // annotation ... or else a chord or rest.
  void read_element();
  // Every element of the rest of the line.
  void read_elements_of_line();
  // read_element() itself, inline in the loop over a line's elements
  // (Elements.cpp only).
  void read_one_element();
  // A chord or rest with its decorations, ties and broken rhythm; whatever
  // is no note is consumed as a failed one.
  void read_chord_or_rest();
  // The parts of read_chord_or_rest() that most notes do without: the
  // decorations, chords in brackets, rests and accidentals (with `length`
  // at the unit length and no head read yet), and the ties and broken-rhythm
  // marks after the element (giving its length).
  void read_decorated_chord_or_rest(int16_t& length, bool& is_rest, int16_t& articulation);
  int16_t read_ties_and_broken_rhythm(int16_t length);
  // The common note, a letter of degree `degree` at the cursor.
  void read_plain_note(int degree);
  // What follows the heads of every chord or rest, up to the bar's count.
  void finish_chord_or_rest(int16_t length, bool is_rest, int16_t articulation);
  // Quoted annotations, each a text waiting for the next note.
  void read_annotations();
  // A decoration "!name!" or "+name+" at the cursor, passed over; false
  // (nothing consumed) where none stands there.
  bool skip_decoration();

  // The readers of a note head: octave marks, the letter and its octave
  // marks as a pitch number, length marks.
  int16_t read_octave_marks();
  int16_t read_pitch();
  // Tells, once, that a pitch number at the cursor's note head lies beyond
  // the -64 .. 63 that the score file's pitch byte holds.
  void tell_pitch_out_of_range(int pitch);
  int16_t read_length();
  // Length marks that scale `base` (a chord's length) as a note's scale the
  // unit length.
  int16_t read_length(int16_t base);
  // A head of a chord (accidentals, letter, octave marks) into entry `i` of
  // the chord, with its alteration value.
  void read_head(int i);
  // read_head and read_length in one, giving the length.
  int16_t read_head_and_length(int i);

  // The same as the readers above, over the line through a local index.
  int scan_head(int q, int i);
  int scan_plain_head(int q, int i, int degree);
  int scan_octaves(int q, int i, int degree);
  int16_t scan_length(int& q);
  int16_t scan_length(int& q, int16_t base);
  // The divisor of a run of bare slashes after the first (at q), moving q
  // past the run; 2 where a number follows the run.
  int32_t slash_run_divisor(int& q);
  int32_t read_number_at(int& q);  // read_number at position q of the line; q moves past it

  ScoreData& score_;
  ByteSink& console_;
  Warnings& warnings_;
  const bool debug_;
  const bool extended_;
  Cursor cursor_;
  FieldsInForce fields_;
  FileDefaults defaults_;
  PendingTexts pending_;
  CarriedState carried_;
  ChordNotes chord_;  // the heads of the chord being read

  // The extended reading's voices of the tune being read, and what the
  // score's staff positions carry from tune to tune.
  TuneVoices voices_;
  std::vector<int16_t> last_key_at_position_;
  bool in_music_line_ = false;
  ClefCode clef_written_ = 0;  // the clef object of the voice being read, 0 before its first
  // The plain reading's count of voice ids per tune.
  std::unordered_set<std::string> plain_voice_ids_;
  size_t most_plain_voices_ = 0;
  // The extended reading: the tunes read, and the first one's texts for the
  // score's page.
  int tunes_read_ = 0;
  PageTexts first_tune_texts_;
};

// The extended reading's text of a Q field's value ("\"Allegro\" 1/4=120"
// gives "Allegro 1/4 = 120"), and the value of a field line ("C: Someone"
// gives "Someone").
std::string tempo_text(std::string_view value);
std::string field_text(std::string_view line);

// Appends to a text that holds at most 255 bytes, silently cutting the rest.
inline void append_short(std::string& s, std::string_view more) {
  if (s.size() >= 255) return;
  size_t room = 255 - s.size();
  s.append(more.data(), more.size() < room ? more.size() : room);
}

}  // namespace brevane

#include "NoteReaders.h"
