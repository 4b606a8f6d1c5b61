// The voices of a tune in the extended reading: each voice's own key, meter,
// clef and bar, and the lines it has read, gathered apart until the tune
// ends and then put into the tune's systems bar by bar: the first voice of
// the tune (the top staff's) breaks the systems where its lines end, and
// every other voice is poured into those systems, whatever its own line
// breaks, each voice on its staff.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "../ScoreData/ScoreData.h"
#include "Clefs.h"
#include "Lyrics.h"
#include "ReadingEvents.h"

namespace brevane {

// What the reader keeps for the voice being read and swaps at a change of
// voice.
struct VoiceInForce {
  Key key;
  Meter meter;
  ClefInForce clef;
  BarAccidentals accidentals;
  BarCount bar;
  bool continues_line = false;  // its last line held "\"
  bool key_changed = false;     // a K field whose key object its next line start owes
  int16_t last_key_written = 7;
  ClefCode clef_written = 0;  // the clef of its last clef object, 0 before the first
  int16_t octave = 0;         // octave=: the octaves its letters are moved
};

// One line of a voice: its notes, and what its system and staff take from it.
struct VoiceLine {
  Voice* notes = nullptr;
  int16_t tempo = 120;
  bool six_eight = false;  // the meter was 6/8 at the end of one of its pieces
  int16_t meter_numerator = 0;
  int16_t meter_denominator = 0;
  bool alla_breve = false;
  int meter_line = 0;  // where that meter's M field stands, for a failure of the writer
  int meter_column = 0;
  int16_t signs = 0;  // the clef, key and meter objects a new system's line starts with
};

// One bar of a voice overlay ("&"): the notes after the "&" that stand
// beside bar `bar` of the voice (counted from 0).
struct OverlayBar {
  size_t bar = 0;
  Voice* notes = nullptr;
};

// The sound of a staff: MIDI program and transposition in semitones, each
// where the input gives one.
struct VoiceSound {
  int16_t program = -1;        // -1: none given
  bool has_transposition = false;
  int16_t transposition = 0;
};

// What a voice of a tune starts with: everything it holds but its names
// and lists (TuneVoice), which keep their room from tune to tune.
struct TuneVoiceFields {
  bool has_clef = false;   // its definition names a clef
  ClefInForce own_clef;
  bool started = false;    // selected once: `state` is its own
  VoiceInForce state;      // while another voice is read
  int piece_of_line = -1;  // the music line (counted in the tune) its open piece belongs to
  NoteObject* before_piece = nullptr;  // its last object before the music line's first piece
  bool has_verses = false;  // a w: line has given one of its blocks a verse
  // The notes of its last music line, which become a block of its lyrics
  // once a w: line follows that line (most lines have none).
  LyricPlace words_place;
  bool words_place_waits = false;
  int last_line = 0;     // the input line of its last bar line or note
  bool has_octave = false;  // its definition names octave=
  int16_t own_octave = 0;
  VoiceSound sound;
  bool percussion = false;  // clef=perc
  int16_t staff_lines = 0;  // stafflines=, 0 where none is given
  bool dollar_break = false;  // a "$" has ended its line (line breaks at "$")
  int16_t key_before = 7;     // the key written last before its first line
  size_t piece_line = 0;      // the line its piece of the music line began in
  size_t bar_count = 0;       // once poured: the bars it holds
};

// A voice of a tune.  A new field belongs in TuneVoiceFields, unless it is
// a text or list that start_again() empties.
struct TuneVoice : TuneVoiceFields {
  std::string id;
  std::string name;        // name= or nm=: the part's name
  std::string short_name;  // subname=, snm= or sname=
  std::vector<VoiceLine> lines;
  std::vector<LyricBlock> lyrics;
  std::unordered_set<const NoteObject*> note_parts;  // the parts after the first of notes written as tied parts (for the lyrics)
  // Its bars: the last object of each (at its bar line).
  std::vector<const NoteObject*> bar_ends;
  // Its overlays ("&"), up to three: the bars of each, the staff's next voices.
  std::vector<std::vector<OverlayBar>> overlays;
  std::vector<std::vector<VoiceLine>> overlay_lines;  // the overlays' lines, once poured into the systems
  std::vector<size_t> bar_system;  // the first voice's: the line (system) each bar begins in

  // A voice of a tune just begun, made of one of a tune before: its fields
  // as new, its texts and lists emptied (they keep their room).
  void start_again();
};

// The voices of a tune, in the order they are met.  Those of the tunes
// before stay behind the tune's own, each made new when the tune needs one
// more, so that their lists keep their room.
class TuneVoiceList {
 public:
  // A new voice after the others.
  TuneVoice& add();
  void clear() { count_ = 0; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  TuneVoice& operator[](size_t i) { return kept_[i]; }
  const TuneVoice& operator[](size_t i) const { return kept_[i]; }
  TuneVoice* begin() { return kept_.data(); }
  TuneVoice* end() { return kept_.data() + count_; }
  const TuneVoice* begin() const { return kept_.data(); }
  const TuneVoice* end() const { return kept_.data() + count_; }

 private:
  std::vector<TuneVoice> kept_;  // the first count_ are the tune's
  size_t count_ = 0;
};

// A staff of the tune's score, from %%score or one per voice: the voices it
// holds, four at most, as indexes into TuneVoices::voices.
struct TuneStaff {
  struct Voices {
    int index[4] = {};
    size_t count = 0;

    void push_back(int i) { index[count++] = i; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    int front() const { return index[0]; }
    const int* begin() const { return index; }
    const int* end() const { return index + count; }
  } voices;
};

// What a tune's voices start with: everything but the lists of voices and
// staves (TuneVoices), which keep their room from tune to tune.
struct TuneVoicesFields {
  int current = -1;           // the voice being read; -1 before the first is chosen
  bool in_header = true;      // before the tune's first K: field or music line
  bool has_template = false;  // the state every voice starts from has been taken
  VoiceInForce start;         // that state: the fields in force at the header's end
  int music_lines = 0;        // the tune's music lines so far
  bool tempo_reset = false;   // the tune's first music line has set the tempo back
  int lyrics_voice = -1;      // the voice of the last music line, which w: lines follow
  // From %%score or %%staves: the groups of voice ids, each a staff, and the
  // braces over staff ranges.
  std::vector<std::vector<std::string>> score_groups;
  std::vector<std::pair<int, int>> score_braces;
  std::vector<std::pair<int, int>> score_brackets;  // the square brackets, by group
  // Where systems break: at line ends (and at "$" too, or "!", where
  // I:linebreak names them).
  bool breaks_at_line_ends = true;
  bool breaks_at_dollar = false;
  bool breaks_at_bang = false;
  VoiceSound sound;          // the tune's own, for every voice that gives none
  int16_t staff_lines = 0;   // stafflines= of the header's K: field
  int defined_last = -1;     // the voice of the header's last V: line (for the %%MIDI lines after it)
  int overlay_voice = -1;    // the voice whose overlay is being read
  size_t overlay_level = 0;  // which of its overlays (from 1)
};

// The voices of the tune being read.  A new field belongs in
// TuneVoicesFields, unless it is a list that clear() empties.
struct TuneVoices : TuneVoicesFields {
  TuneVoiceList voices;
  std::vector<TuneStaff> staves;  // once read: the staves, top to bottom
  std::vector<int> staff_of_group;

  // The next tune's start: the fields as new, the lists emptied.
  void clear() {
    static_cast<TuneVoicesFields&>(*this) = TuneVoicesFields();
    voices.clear();
    staves.clear();
    staff_of_group.clear();
  }
  int find(std::string_view id) const {
    for (size_t i = 0; i < voices.size(); ++i)
      if (voices[i].id == id) return static_cast<int>(i);
    return -1;
  }
};

// The parts of a V: field's value: the voice's id, then name=, subname= and
// the like.  `value` ends at the line's end or, inline, at "]".
struct VoiceDefinition {
  std::string id;
  bool has_name = false;
  std::string name;
  bool has_short_name = false;
  std::string short_name;
  bool has_octave = false;  // octave=N
  int16_t octave = 0;
  bool has_transposition = false;  // transpose=N (or t=N)
  int16_t transposition = 0;
  int16_t staff_lines = 0;  // stafflines=N, 0 where none is given
};

// The octave=, transpose= and stafflines= of a K: field's value (no id first).
VoiceDefinition read_key_parameters(std::string_view value);

// The program of a "MIDI program [channel] n" or "MIDI transpose n" line
// (`value` after "MIDI"): true where it is one of them.
struct MidiLine {
  bool program = false;
  bool transpose = false;
  int16_t value = 0;
};
MidiLine read_midi_line(std::string_view value);
VoiceDefinition read_voice_definition(std::string_view value);

// The voice ids of a %%score or %%staves line (`value` after the word):
// parentheses make one staff of several voices, braces join staves with a
// brace, square brackets with a bracket; bar lines and the rest of its
// syntax are passed over.
void read_score_groups(std::string_view value, std::vector<std::vector<std::string>>& groups,
                       std::vector<std::pair<int, int>>& braces, std::vector<std::pair<int, int>>& brackets);

// The voices of the tune being read, and what the score's staff positions
// carry from tune to tune: the reading's fields in force are the current
// voice's, swapped at every change of voice.
class VoiceReading {
 public:
  explicit VoiceReading(const ReaderParts& parts) : r_(parts) {}

  // A tune's voices are its own, and so is its clef.
  void tune_started();
  // A V: field or [V:...]: `value` is what follows the colon.  Out of
  // line, as key_field() is.
  [[gnu::noinline]] void voice_field(std::string_view value, bool inline_field);
  // The clef and the key's own accidentals of a K: field (or its inline
  // form), in force from here on; the first K: line ends the tune's header.
  // Out of line, so that the layer's other fields need no room for it.
  [[gnu::noinline]] void key_field(std::string_view value, bool inline_field);
  // A %%score or %%staves line, `value` after the word.
  void score_line(std::string_view value);
  // An I:linebreak field or %%linebreak line, `value` after the word.
  void linebreak_line(std::string_view value);
  // A %%MIDI line or I:MIDI field, `value` after "MIDI".
  void midi_line(std::string_view value);
  // The same in the file's header, for every tune after it.
  void file_linebreak_line(std::string_view value);
  void file_midi_line(std::string_view value);
  // A bar line of the voice being read (its bar ends there, where it holds
  // a note); an element the plain reading passes over ("&", "$", "!"):
  // true where it is read here.
  void bar_line();
  bool element();
  // Before the tune's first K: field or music line.
  bool in_header() const { return tune_.in_header; }
  // The notes read go to a voice's overlay ("&").
  bool in_overlay() const { return tune_.overlay_voice >= 0; }
  // The tune's first music line has begun (its header's Q field is over).
  bool first_line_begun() const { return tune_.tempo_reset; }

  // A music line: its start (the voice it opens with and the signs of its
  // piece), then, once its elements are read, its end.  Both out of line,
  // so that the layer's music line keeps next to no frame around the
  // line's reading.
  [[gnu::noinline]] void begin_music_line();
  [[gnu::noinline]] void end_music_line();
  // The voice whose music line a w: line follows, or none.
  TuneVoice* lyrics_voice();
  // The systems the tune's lines make so far: the most lines of a voice.
  size_t line_count() const {
    size_t n = 0;
    for (const TuneVoice& v : tune_.voices) n = v.lines.size() > n ? v.lines.size() : n;
    return n;
  }

  // At the tune's end: the voices, with the state of the one read last
  // saved, for the passes over their notes; then the tune's systems made of
  // them.
  TuneVoiceList& finished_voices();
  // Then the voices poured into the first voice's systems bar by bar (the
  // overlays too), and the tune's systems made of them.
  void pour_into_systems();
  void make_systems();

 private:
  void select_voice(int index);
  void start_voice_piece();
  void end_voice_piece();
  void end_piece_of(TuneVoice& v);  // `v` being read, its piece in this music line
  void save_voice_state(VoiceInForce& s) const;
  void load_voice_state(const TuneVoice& v);
  void change_clef(const ClefInForce& clef, bool mark_it);
  // After the signs of a line's start: a meter sign the file cannot hold
  // names its M field where the writer fails at it.
  void note_meter_sign();
  // A new line of the voice, read from here on (its notes a voice of no
  // staff yet), starting with the signs a system starts with.
  void open_line(TuneVoice& v);
  void set_octave(int16_t octave);
  void new_line_here();
  void end_overlay();
  // A bar line of the voice `v` while its overlay is read: the overlay
  // ends, and so does the bar.
  [[gnu::noinline]] void end_overlay_at_bar(TuneVoice& v);
  // A bar line where no voice takes it at once: one whose overlay is read,
  // or none.
  [[gnu::noinline]] void bar_line_in_overlay();
  // The voice's bar ends at a bar line: its last object so far ends it.
  void end_bar(TuneVoice& v);
  // The voice that takes the bar lines from here on, found again wherever
  // the voice being read, its lines or its overlay change, or the voices
  // move.
  void find_bar_voice();
  // A bar's end appended to a list that is full.
  [[gnu::noinline]] static void add_bar_end_growing(std::vector<const NoteObject*>& ends, const NoteObject* end);
  void take_sound(const VoiceDefinition& d, VoiceSound& sound);
  void plan_staves();

  ReaderParts r_;
  TuneVoices tune_;
  std::vector<bool> placed_;  // plan_staves()'s: the voices on a staff so far
  std::vector<int16_t> last_key_at_position_;
  bool in_music_line_ = false;
  TuneVoice* bar_voice_ = nullptr;  // the voice being read, once it has a line, outside its overlays
  ClefCode clef_written_ = 0;  // the clef object of the voice being read, 0 before its first
  int16_t octave_ = 0;         // the octave= of the voice being read
  SystemTempo line_tempo_;  // the system tempo of the voice pieces
  // From the file's header, for every tune.
  bool file_breaks_at_line_ends_ = true;
  bool file_breaks_at_dollar_ = false;
  bool file_breaks_at_bang_ = false;
  VoiceSound file_sound_;
};

}  // namespace brevane
