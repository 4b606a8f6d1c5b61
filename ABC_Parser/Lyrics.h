// Lyrics of the extended reading: the syllables of a w: line, each aligned
// with a note of the music line it follows, as ABC 2.1 aligns them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// One step of a w: line's alignment: a syllable for the next note, a note
// passed without one, a hold of the syllable before over one more note, or
// a move to the first note after the next bar line.
struct LyricStep {
  enum class Kind { Syllable, Skip, Hold, NextBar } kind = Kind::Syllable;
  std::string text;     // a syllable: "~" shows as a blank, "\-" as a hyphen
  bool hyphen = false;  // a syllable followed by "-"
  int column = 0;       // where it begins in the w: line's text, from 0
};

// The steps of a w: line's text (after "w:"): blanks and "-" separate
// syllables, "-" also marks the syllable before it as followed by a hyphen
// (a "-" after a blank or another "-" passes a note), "_" holds, "*" passes
// a note, "|" moves on to the next bar.
std::vector<LyricStep> lyric_steps(std::string_view text);

}  // namespace brevane
