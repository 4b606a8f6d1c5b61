// The marks of the extended reading.  What a decoration !name! (or +name+,
// or the shorthands H, T and L) puts on the next note, as the score file
// carries it: dynamics and ornaments as music symbols, fermatas, wedges from
// one note to another, trill lines, articulations, and the texts of segno,
// coda and the like; every other decoration is passed over.  Ties and bar
// lines leave marks too; one pass over each voice, once it is read, turns
// the marks into ties, articulations and the spans of wedges and trill lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "../ScoreData/ScoreData.h"
#include "Cursor.h"

namespace brevane {

struct DecorationMark {
  enum class Kind {
    None,         // passed over
    Symbol,       // a music symbol (one character of the symbol font) by the note
    Text,         // a text above the staff
    Articulation, // the chord's articulation code
    WedgeStart,
    WedgeEnd,
    TrillStart,
    TrillEnd,
  } kind = Kind::None;
  std::string_view text;  // the symbol's character or the text
  bool below = false;     // a symbol below the staff
  int16_t code = 0;       // an articulation; a wedge that closes: 1
};

DecorationMark decoration_mark(std::string_view name);

struct TuneVoice;

class MarkReading {
 public:
  explicit MarkReading(ScoreData& score) : score_(score) {}

  // What the events leave for the next note: a decoration's drawing object
  // or mark, a tie's mark; and a bar line marks the next note appended as
  // the first after a bar line (for the lyrics' "|": a full bar's bar line
  // has no object of its own).
  void decoration(std::string_view name);
  // A shorthand letter at the cursor, H, T or L (fermata, trill, accent),
  // read as its decoration; false (nothing read) for any other element.
  bool element(Cursor& cursor);
  void tie();
  void bar_line();
  // A text just made for the next note, `pending` the objects waiting for it
  // (the text among them): where another text waits, the note will hold
  // two.  And texts put on notes that may hold others.
  void text_made(const Queue<DrawObject>& pending) {
    if (pending.count >= 2) [[unlikely]] text_joined(pending);
  }
  void texts_put_on_notes() { walk_notes_ = true; }
  // Whether the pass walks the tune's notes; where it does not, no note
  // holds a mark, and only those given the texts room's texts beside others
  // may hold two texts.
  bool walks_notes() const { return walk_notes_; }
  // A "/" at the cursor right after a grace group's "{" ("{/g}"): the grace
  // notes of the group are an acciaccatura, each slashed (its tremolo byte
  // 1) and written as an eighth, as readers take it; "{g}" stays an
  // appoggiatura.  False (nothing read) for any other "/".
  bool grace_slash(Cursor& cursor, bool in_grace_group);
  void note_appended(NoteObject& note) {
    if (after_bar_) note_after_bar(note);
    if (slashed_) [[unlikely]] slash(note);
  }
  void note_after_bar(NoteObject& note) {
    after_bar_ = false;
    // The list grows out of line, so that the note after each bar line
    // costs a store.
    if (after_bars_.size() == after_bars_.capacity()) [[unlikely]]
      add_after_bar_growing(&note);
    else
      after_bars_.push_back(&note);
  }
  // A bar line or a slashed grace group waits for the next note.
  bool waits_for_note() const { return after_bar_ || slashed_; }
  // For the note after a bar line, and for nothing else.
  bool waits_for_note_after_bar_only() const { return after_bar_ && !slashed_; }
  // Ties, wedges, trill lines and articulations from the marks left on the
  // notes of a voice that has been read; the marks leave the notes.  Where
  // `crowded` is given, the notes that hold two texts or more join it, in
  // their order (the rows of their texts are made after).  A tune whose
  // notes hold no mark and no two texts, as most, is passed over where no
  // words wait for its notes.
  void resolve_marks(TuneVoice& voice, std::vector<NoteObject*>* crowded = nullptr);
  // The tune's notes that follow a bar line, sorted by std::less (the
  // lyrics look them up); at the tune's end they are forgotten.
  const std::vector<const NoteObject*>& notes_after_bars();
  // The objects `pending` at the tune's end go to the next tune's first note.
  void tune_ended(const Queue<DrawObject>& pending) {
    after_bars_.clear();
    walk_notes_ = pending.count > 0;
  }

 private:
  void slash(NoteObject& note);
  [[gnu::noinline]] void text_joined(const Queue<DrawObject>& pending);
  [[gnu::noinline]] void add_after_bar_growing(const NoteObject* note);

  ScoreData& score_;
  bool slashed_ = false;    // the grace group being read is an acciaccatura
  bool after_bar_ = false;  // a bar line waits for the next note
  // The tune's notes may hold a mark (a decoration, a tie) or two texts:
  // the pass walks them.
  bool walk_notes_ = false;
  std::vector<const NoteObject*> after_bars_;  // the notes after bar lines, as they came
};

}  // namespace brevane
