// Lyrics of the extended reading: the syllables of a w: line, each aligned
// with a note of the music line it follows, as ABC 2.1 aligns them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../ScoreData/ScoreData.h"
#include "../ScoreData/Warnings.h"
#include "InputText.h"

namespace brevane {

// One step of a w: line's alignment: a syllable for the next note, a note
// passed without one, a hold of the syllable before over one more note, or
// a move to the first note after the next bar line.
struct LyricStep {
  enum class Kind { Syllable, Skip, Hold, NextBar } kind = Kind::Syllable;
  std::string text;     // a syllable: "~" shows as a blank, "\-" as a hyphen
  bool hyphen = false;  // a syllable followed by "-"; a lone "-" passing a note
  int column = 0;       // where it begins in the w: line's text, from 0
};

// The steps of a w: line's text (after "w:"): blanks and "-" separate
// syllables, "-" also marks the syllable before it as followed by a hyphen
// (a "-" after a blank or another "-" passes a note, the hyphen running on
// over it), "_" holds, "*" passes a note, "|" moves on to the next bar; a
// "\" at the end joins the line to the next and shows nothing.
std::vector<LyricStep> lyric_steps(std::string_view text);

// The w: lines after one music line of a voice, and the notes they go to:
// the voice's objects after `after` (from `head`, its line's first, when
// null) up to `last`, along their links (the lines of a voice are linked
// once it is read).
struct LyricPiece {
  std::string text;  // after "w:"
  int line = 0;      // where it stands in the input, for a warning
};
// One verse: a w: line, or several where each but the last ends with "\".
struct LyricLine {
  std::vector<LyricPiece> pieces;
};
struct LyricPlace {
  NoteObject* after = nullptr;
  NoteObject* head = nullptr;
  NoteObject* last = nullptr;
};
struct LyricBlock : LyricPlace {
  std::vector<LyricLine> verses;
};

struct TuneVoice;

// The lyrics of the voices of a tune: the w: lines, each after the music
// line of the voice it follows, put on that line's notes once the voice is
// read.
class LyricReading {
 public:
  LyricReading(ScoreData& score, Warnings& warnings, const TextCode& text_code)
      : score_(score), warnings_(warnings), text_code_(text_code) {}

  // A w: line (`text` after its colon, at line `line` of the input), for the
  // last music line of `voice` (none: no music line before it).
  void lyrics_line(TuneVoice* voice, std::string_view text, int line);
  // Every verse of the voice on its notes; `after_bars` the tune's notes that
  // follow a bar line, sorted by std::less.
  void put_lyrics(TuneVoice& voice, const std::vector<const NoteObject*>& after_bars);

 private:
  // One w: line of a verse on the notes from `next` on; false where its
  // syllables outnumber them.
  bool put_verse_piece(const LyricPiece& piece, int16_t verse, const std::vector<NoteObject*>& notes, size_t& next,
                       Syllable*& last);

  ScoreData& score_;
  Warnings& warnings_;
  const TextCode& text_code_;
};

}  // namespace brevane
