// The one door between the plain reading and the layer over it.
//
// The reader (ABC_Parser.h) reads the fixed subset of ABC it has always read: the
// cursor, the fields, the notes and the tune loop.  The extended reading
// (/X) is a layer over it, chosen once, when the reader is built: the reader
// tells it the events below, as a parser tells its listener, and knows
// nothing else of it.  Without /X there is no layer, and the reader's
// element loop is compiled without the calls (a template flag), so that the
// plain reading pays nothing for it.
//
//   plain reading                          the layer (ExtendedReading.h)
//   -------------                          -----------------------------
//   Cursor, Fields, Key, Notes,   events   Voices  V:, %%score, voices into systems
//   Elements, Tunes  ------------------>   Texts   title and page texts, tempo text
//   (AbcReader)       <-- ReaderActions    Marks   decorations, ties, wedges, bars
//                         ReaderParts      Lyrics  w: lines and their syllables
//                                          Clefs   clefs of K: and V:
//
// A new rule of /X goes into its room, and hears of the input through these
// events; where it needs an event the reader does not give yet, one is added
// here and called where the plain reading meets the construct.  The layer
// acts on the score through ScoreData and on the reading through the parts
// and actions it is given.
#pragma once

#include <memory>
#include <string_view>

#include "../ScoreData/Options.h"
#include "../ScoreData/ScoreData.h"
#include "../ScoreData/Warnings.h"
#include "Cursor.h"
#include "InputText.h"
#include "ReaderState.h"

namespace brevane {

// What the reading does when its layer asks: the signs a new system starts
// with (clef, key, a changed meter), those where a line goes on in the
// system before (`show_clef`: the clef too), the tune's header texts on the
// next rest or chord, and every element of the rest of the music line.
// And a rest that the layer has read the letter of (x, X, Z, and the
// count after them): the reading appends it as it appends one written z,
// `length` long or, where that is 0, of the unit length scaled by the length
// marks at the cursor, then reads what follows every rest (ties, broken
// rhythm) and gives it the pending drawing objects, the tuplet mark and its
// place in the bar's count.
class ReaderActions {
 public:
  virtual void add_system_start_signs() = 0;
  virtual void add_continuation_signs(bool show_clef) = 0;
  virtual void add_header_texts() = 0;
  virtual void read_elements_of_line() = 0;
  virtual void read_rest(int16_t length) = 0;

 protected:
  ~ReaderActions() = default;
};

// What a layer sees of the reading: the score it appends to, the cursor (for
// the places of warnings and failures, and to read an element of its own),
// the fields in force and what one line leaves for the next (a layer of
// voices swaps them per voice), the file's defaults, how the score's texts
// are made from the input's, the actions above, and the options of the
// conversion.
struct ReaderParts {
  ScoreData& score;
  Cursor& cursor;
  Warnings& warnings;
  FieldsInForce& fields;
  CarriedState& carried;
  const FileDefaults& defaults;
  const TextCode& text_code;
  ReaderActions& actions;
  ConversionOptions options;
};

// The events, in the order the reading meets them.
class ReadingEvents {
 public:
  virtual ~ReadingEvents() = default;

  // A tune starts (its fields have started from the file's defaults), and
  // ends at its blank line or the end of the input.
  virtual void tune_started() = 0;
  virtual void tune_ended() = 0;
  // The whole input is read.
  virtual void file_ended() = 0;
  // A line of the file's header (before its first tune), as it stands.
  virtual void file_header_line(std::string_view line) = 0;

  // A comment line of a tune ("%..."), as it stands, and a line between
  // two tunes, which the reading passes over.
  virtual void comment_line(std::string_view line) = 0;
  virtual void line_between_tunes(std::string_view line) = 0;
  // A field, before the reading takes it itself (if it does): a field line
  // of a tune, `letter` and the `value` after its colon, or an inline field
  // "[K:...]" with its value up to its "]".
  virtual void field(char letter, std::string_view value, bool inline_field) = 0;
  // Lines without a colon in their second column after a field line are
  // music, not the field's continuation.
  virtual bool continuation_lines_are_music() const = 0;
  // Where they are not: each line that continues the field line before it,
  // as it stands.
  virtual void continuation_line(std::string_view line) = 0;
  // A music line of a tune: the layer reads it (with the actions), from the
  // line's first character; the reading then goes on at the next line.
  virtual void music_line() = 0;

  // Elements of a music line, each told as the reading meets it, before
  // the note it stands before: a decoration ("!name!", "+name+"), a tie ("-"
  // after a note, or after a head inside a chord's brackets, once a chord),
  // the end of a bar (at every bar line, after its bar-line object if it
  // has one, before the bar's length is set back), an ending (its drawing object, just
  // made, and its numbers as written: "1", "1,3", "1-3"), an ending labelled
  // with a text ("[" before the annotation that labels it), an annotation
  // (its text object, just made).
  virtual void decoration(std::string_view name) = 0;
  virtual void tie() = 0;
  virtual void bar_line() = 0;
  virtual void ending(DrawObject& ending, std::string_view numbers) = 0;
  virtual void text_ending() = 0;
  virtual void annotation(DrawObject& text) = 0;
  // A bow or roll sign ("u", "v" or "~" before a note), its text object just
  // made.
  virtual void sign() = 0;
  // An element the plain reading passes over or fails at, at the cursor: a
  // capital that is no note letter, "x", "y", "&", "$", "/", or a "!" (before
  // the decoration it may open).  True where the layer has read it (and
  // moved the cursor past it).
  virtual bool element() = 0;
  // A rest or chord appended (each part of one written as tied parts), told
  // only while the layer waits for one: most notes are nothing to it, and
  // the reading asks with one load instead of a call.
  bool waits_for_note() const { return waits_for_note_; }
  virtual void note_appended(NoteObject& note) = 0;

 protected:
  // Kept by the layer: something of it waits for the next rest or chord.
  bool waits_for_note_ = true;
};

// The extended reading, a layer over the reading whose parts it is given.
std::unique_ptr<ReadingEvents> make_extended_reading(const ReaderParts& parts);

}  // namespace brevane
