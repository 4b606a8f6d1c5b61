// The voices of a tune in the extended reading: each voice's own key, meter,
// clef and bar, and the lines it has read, gathered apart until the tune
// ends and then put into the tune's systems, the k-th line of every voice
// into system k, each voice on its staff.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "../ScoreData/ScoreData.h"
#include "Clefs.h"
#include "Fields.h"
#include "Notes.h"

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
};

// One line of a voice: its notes, and what its system and staff take from it.
struct VoiceLine {
  Voice* notes = nullptr;
  int16_t tempo = 120;
  bool six_eight = false;  // the meter was 6/8 at the end of one of its pieces
  int16_t meter_numerator = 0;
  int16_t meter_denominator = 0;
  bool alla_breve = false;
};

// The w: lines after one music line of a voice, and the notes they go to:
// the voice's objects after `after` (from its line's first when null) up to
// `last`.
struct LyricPiece {
  std::string text;  // after "w:"
  int line = 0;      // where it stands in the input, for a warning
};
// One verse: a w: line, or several where each but the last ends with "\".
struct LyricLine {
  std::vector<LyricPiece> pieces;
};
struct LyricBlock {
  size_t line_index = 0;  // into the voice's lines
  NoteObject* after = nullptr;
  NoteObject* last = nullptr;
  std::vector<LyricLine> verses;
};

struct TuneVoice {
  std::string id;
  std::string name;        // name= or nm=: the part's name
  std::string short_name;  // subname=, snm= or sname=
  bool has_clef = false;   // its definition names a clef
  ClefInForce own_clef;
  bool started = false;    // selected once: `state` is its own
  VoiceInForce state;      // while another voice is read
  std::vector<VoiceLine> lines;
  int piece_of_line = -1;  // the music line (counted in the tune) its open piece belongs to
  NoteObject* before_piece = nullptr;  // its last object before the music line's first piece
  std::vector<LyricBlock> lyrics;
  std::unordered_set<const NoteObject*> after_bar;  // the objects after its bar lines (from the bar marks)
};

// A staff of the tune's score, from %%score or one per voice.
struct TuneStaff {
  std::vector<int> voices;  // indexes into TuneVoices::voices, at most 4
};

struct TuneVoices {
  std::vector<TuneVoice> voices;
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

  void clear() { *this = TuneVoices(); }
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
};
VoiceDefinition read_voice_definition(std::string_view value);

// The voice ids of a %%score or %%staves line (`value` after the word):
// parentheses make one staff of several voices, braces join staves with a
// brace; bar lines and the rest of its syntax are passed over.
void read_score_groups(std::string_view value, std::vector<std::vector<std::string>>& groups,
                       std::vector<std::pair<int, int>>& braces);

}  // namespace brevane
