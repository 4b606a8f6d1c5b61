// The ABC reader: turns ABC text into the score tree of a ScoreData.
//
// One AbcReader reads one input, line by line and character by character,
// through its cursor.  Every header field and music element is interpreted
// when it is met, and score objects are appended to the tree as they arise.
// The state that lasts beyond one element lives in small types of its own
// (ReaderState.h): the fields in force, the file's defaults, the texts
// waiting for a tune's first note, and what one element or line leaves for
// the next.
//
// This is the plain reading.  The extended reading (/X) is a layer over it
// that it tells named events (ReadingEvents.h, which draws the two layers);
// the reader builds it where the options ask for it and knows it only
// through those events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Options.h"
#include "../ScoreData/ScoreData.h"
#include "../ScoreData/Warnings.h"
#include "ByteSource.h"
#include "Cursor.h"
#include "Fields.h"
#include "InputText.h"
#include "Notes.h"
#include "ReaderState.h"
#include "ReadingEvents.h"

namespace brevane {

class AbcReader final : private ReaderActions {
 public:
  // The reader appends to `score` and writes its console lines to `console`;
  // in debug mode it echoes the input there instead of the tune lines.  What
  // it cannot keep of the input without failing goes to `warnings`.  With
  // options.extended the extended reading listens.
  AbcReader(ScoreData& score, ByteSink& console, const ConversionOptions& options, Warnings& warnings);
  ~AbcReader();
  AbcReader(const AbcReader&) = delete;
  AbcReader& operator=(const AbcReader&) = delete;

  // The input is read once through before its first line (InputText.h).
  void open(ByteSource& source) {
    input_.open(source);
    cursor_.open(input_, debug_ ? &console_ : nullptr, &warnings_);
  }
  // The whole input; a failure leaves with the cursor's line and column.
  void read_all();
  void close() { cursor_.close(); }

 private:
  friend class ReaderTestAccess;  // the reader's tests

  // A tune's header and body, up to a blank line.
  void read_tune();
  // A music line of the plain reading: a new system, or more of the last.
  void read_music_line();
  // A key object of the key in force.
  void add_key_object();
  // The signs a new system starts with (clef, key, a changed meter), and
  // those where a line goes on in the system before.
  void add_system_start_signs() final;
  void add_continuation_signs(bool show_clef) final;
  // The first of those but for the clef: the key signature and a changed
  // meter.
  void add_system_start_signs_after_clef();
  // The texts of a tune's header, waiting for its first rest or chord.
  void add_header_texts() final;
  // One of them, as a text that waits for the next rest or chord; `text` is
  // emptied.
  [[gnu::noinline]] void add_header_text(std::string& text, Font font, int16_t align, int16_t dx, int16_t dy);
  // Every element of the rest of the line.
  void read_elements_of_line() final;
  // A rest whose letter the layer has read (ReaderActions).
  void read_rest(int16_t length) final;
  // Joins `more` onto a header text of the plain reading, after `separator`
  // where the text holds some already.
  void add_to_header_text(std::string& text, std::string_view separator, std::string_view more);
  // A field line takes the line after it as its continuation where it has no
  // colon in its second column and is not blank (which ends the tune),
  // unless the layer reads such lines as music.
  bool takes_continuation_line();
  // The voice ids of the tune, to say once that its voices are read as one.
  void count_plain_voice(std::string_view value);

  // The readers of a music line's elements.  Each comes in two forms: with
  // kLayer the layer is told the events of its elements, without it there
  // is no layer and nothing to tell.
  template <bool kLayer>
  void read_elements();
  // One element of a music line: a field, bar line, tuplet, slur, brace,
  // annotation ... or else a chord or rest; inline in the loop over a line's
  // elements (Elements.cpp only).
  template <bool kLayer>
  void read_one_element();
  // The parts of the element reader that several elements share.
  template <bool kLayer>
  void bar_reset();
  template <bool kLayer>
  void two_character_bar_line(BarLine kind);
  void beam_last_chord();
  template <bool kLayer>
  void ending();
  // The same, called from elsewhere.
  template <bool kLayer>
  void read_element();
  // An inline field "[K:...]" at the cursor, its value in force at once.
  template <bool kLayer>
  void read_inline_field();
  // A chord or rest with its decorations, ties and broken rhythm; whatever
  // is no note is consumed as a failed one.
  template <bool kLayer>
  void read_chord_or_rest();
  // The parts of read_chord_or_rest() that most notes do without: the
  // decorations, chords in brackets, rests and accidentals (with `length`
  // at the unit length and no head read yet), and the ties and broken-rhythm
  // marks after the element (giving its length).
  // False where a slur or grace group after the marks ends the element
  // before its note.  The ties are slurs over one note in the plain reading;
  // `first_tie` is the first one made.
  template <bool kLayer>
  bool read_decorated_chord_or_rest(int16_t& length, bool& is_rest, int16_t& articulation);
  template <bool kLayer>
  int16_t read_ties_and_broken_rhythm(int16_t length, DrawObject*& first_tie);
  // The common note, a letter of degree `degree` at the cursor.
  template <bool kLayer>
  void read_plain_note(int degree);
  // A run of such notes, from one at the cursor.
  template <bool kLayer>
  void read_plain_notes(int degree);
  // The drawing objects waiting for a note, given to the last note object.
  void attach_pending_to_last(int end);
  void attach_pending_to(NoteObject& o, int end);
  // What follows the heads of every chord or rest, up to the bar's count.
  template <bool kLayer>
  void finish_chord_or_rest(int16_t length, bool is_rest, int16_t articulation);
  // A decoration "!name!" or "+name+" at the cursor, passed over; false
  // (nothing consumed) where none stands there.
  template <bool kLayer>
  bool skip_decoration();
  // A rest or chord longer than the longest the file has (a double whole
  // note with its dots), as several tied ones that are not; the tie after it
  // (from `first_tie` on, or none) ties the last.
  void append_long_note(int16_t length, bool is_rest, int16_t articulation, DrawObject* first_tie);
  // A ninth or later head of a chord: the eight highest stay.
  void read_head_beyond_eight();
  // Quoted annotations, each a text waiting for the next note.
  template <bool kLayer>
  void read_annotations();
  // The same between the notes of a run, from position q of the line,
  // giving the position past them; the cursor is not moved.
  template <bool kLayer>
  int scan_annotations(int q);
  // read_annotations() from position q, giving the cursor's position after
  // them: scan_annotations() where a text may fail.
  template <bool kLayer>
  [[gnu::noinline, gnu::cold]] int read_annotations_from(int q);
  template <bool kInRoom>
  DrawObject& keep_annotation(std::string_view text);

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
  int32_t read_number_at(int& q);  // read_number at position q of the line (a digit); q moves past it

  ScoreData& score_;
  ByteSink& console_;
  Warnings& warnings_;
  const bool debug_;
  InputText input_;
  Cursor cursor_;
  FieldsInForce fields_;
  FileDefaults defaults_;
  PendingTexts pending_;
  CarriedState carried_;
  ChordNotes chord_;  // the heads of the chord being read
  SystemTempo line_tempo_;  // the system tempo of the music lines

  // The count of voice ids per tune, for the message that they are read as
  // one (the layer, where there is one, keeps them apart).
  std::unordered_set<std::string> plain_voice_ids_;
  size_t most_plain_voices_ = 0;

  // The layer that listens: the extended reading, or none.
  std::unique_ptr<ReadingEvents> layer_;
};

}  // namespace brevane

#include "NoteReaders.h"
