// The state of the plain reading that lasts beyond one element: the fields in
// force, the file's defaults, the texts waiting for a tune's first note, and
// what one element or line leaves for the next.  The reader owns one of each;
// a layer over it (ReadingEvents.h) is given references to them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "../ScoreData/ScoreData.h"
#include "Fields.h"
#include "Notes.h"

namespace brevane {

// The clef every new system begins with, and the steps it adds to every pitch
// number: the treble clef (no steps) but where a layer sets another.
struct ClefInForce {
  ClefCode code = kTrebleClef;
  int16_t pitch_offset = 0;

  bool operator==(const ClefInForce&) const = default;
};

// The fields in force while a tune is read.  Key and clef carry over from
// one tune to the next; the rest start from the file's defaults.
struct FieldsInForce {
  UnitNoteLength unit_length;
  Meter meter;
  Tempo tempo;
  Key key;
  ClefInForce clef;
};

// The L, Q and M lines before the first tune.
struct FileDefaults {
  UnitNoteLength unit_length;
  Meter meter;
  Tempo tempo;
};

// A tune's header texts, collected until its first music line puts them on
// the next rest or chord (each at most 255 bytes).  The plain reading's only:
// the extended reading keeps its own.
struct PendingTexts {
  std::string reference;  // the X lines
  std::string titles;     // the T lines, joined by "  -  "
  std::string comments;   // B, C, N, O, R and Z, with their continuation lines

  void clear() {
    reference.clear();
    titles.clear();
    comments.clear();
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
  int16_t articulation_waiting = 0; // a staccato before a slur or grace group, for the next note
  BarCount bar;
  BarAccidentals accidentals;
};

// Appends to a text that holds at most 255 bytes, silently cutting the rest.
inline void append_short(std::string& s, std::string_view more) {
  if (s.size() >= 255) return;
  size_t room = 255 - s.size();
  s.append(more.data(), more.size() < room ? more.size() : room);
}

}  // namespace brevane
