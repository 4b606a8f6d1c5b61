// The endings of the extended reading ("[1", "|2", ":|2", "[1,3", "[1-3",
// "["2nd time""): each ending's drawing object runs over all the notes of
// the ending, from its first to the one before its end: the bar line that
// closes it (":|", "::", "||", "|]", "|:"), the next ending, or the end of
// the tune.  One closed by a repeat sign has its right hook; one that runs
// on into the voice's next line gets a second drawing object there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "../ScoreData/ScoreData.h"

namespace brevane {

// The first and last numbers of an ending's list as written ("1", "1,3",
// "1-3,5"), and whether it lists its numbers (a comma) rather than a range.
struct EndingNumbers {
  int16_t first = 0;
  int16_t last = 0;
  bool listed = false;
};
EndingNumbers ending_numbers(std::string_view numbers);

struct TuneVoice;

class EndingReading {
 public:
  explicit EndingReading(ScoreData& score) : score_(score) {}

  void tune_started() {
    label_ = nullptr;
    last_number_ = 0;
    endings_ = 0;
  }
  // An ending: its drawing object, just made, and its numbers as written.
  void ending(DrawObject& ending, std::string_view numbers);
  // "[" before the annotation that labels an ending.
  void text_ending();
  // An annotation: true where it is the label of the ending before it,
  // which then takes the label's first number (or the number after the
  // ending before it) and shows the label above the staff.
  bool label(DrawObject& text) { return label_ != nullptr && take_label(text); }
  // The spans, hooks and second drawing objects of the endings of a voice
  // that has been read.
  void resolve_endings(TuneVoice& voice);

 private:
  // The label of the ending that waits for it; out of line, as few
  // annotations are one.
  [[gnu::noinline]] bool take_label(DrawObject& text);

  ScoreData& score_;
  DrawObject* label_ = nullptr;  // the ending waiting for its label
  int16_t last_number_ = 0;       // of the tune's last ending
  int endings_ = 0;               // the tune's endings so far
};

}  // namespace brevane
