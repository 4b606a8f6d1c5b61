// The endings of the extended reading, and the pass that gives each its
// span once a voice is read.
#include "Endings.h"

#include "Voices.h"

namespace brevane {

EndingNumbers ending_numbers(std::string_view numbers) {
  EndingNumbers e;
  bool any = false;
  for (size_t i = 0; i < numbers.size();) {
    if (numbers[i] < '0' || numbers[i] > '9') {
      if (numbers[i] == ',') e.listed = true;
      ++i;
      continue;
    }
    int32_t v = 0;
    while (i < numbers.size() && numbers[i] >= '0' && numbers[i] <= '9') {
      v = v * 10 + (numbers[i] - '0');
      if (v > INT16_MAX) v = INT16_MAX;
      ++i;
    }
    const int16_t n = static_cast<int16_t>(v);
    if (!any) e.first = n;
    if (!any || n > e.last) e.last = n;
    any = true;
  }
  return e;
}

void EndingReading::ending(DrawObject& ending, std::string_view numbers) {
  const EndingNumbers e = ending_numbers(numbers);
  // The plain reading has given it its first number; the file shows the
  // numbers from the first to the last (the notation program all of a
  // listed ending's numbers).
  if (e.last != e.first) ending.ending_last = e.last;
  ending.ending_flags = e.listed ? 1 + 8 : 1;
  last_number_ = e.last;
  label_ = nullptr;
  ++endings_;
}

void EndingReading::text_ending() {
  DrawObject& d = score_.add_draw_object(DrawObjectKind::RepeatEnding);
  d.ending_number = static_cast<int16_t>(last_number_ < INT16_MAX ? last_number_ + 1 : last_number_);
  d.ending_flags = 1;
  last_number_ = d.ending_number;
  label_ = &d;
  ++endings_;
}

bool EndingReading::take_label(DrawObject& text) {
  DrawObject& ending = *label_;
  label_ = nullptr;
  // "2nd time", "1-3": the numbers of the label are the ending's.
  const EndingNumbers e = ending_numbers(text.text);
  if (e.first > 0) {
    ending.ending_number = e.first;
    ending.ending_last = e.last != e.first ? e.last : 0;
    last_number_ = e.last;
  }
  // The label above the staff, with the note's annotations.
  text.place = TextPlace::Above;
  text.rank = 3;
  text.align = 0;
  text.dx = 0;
  text.dy = -180;
  return true;
}

namespace {

bool is_note(const NoteObject* o) { return o->kind == NoteObjectKind::Rest || o->kind == NoteObjectKind::Chord; }

// The ending that the notes after its first are counted for.
struct OpenEnding {
  DrawObject* object = nullptr;
  int notes = 0;  // after its first

  void close(bool right_hook) {
    if (object == nullptr) return;
    // The head word holds at most 4095 notes.
    object->slur_span = static_cast<int16_t>(notes < 4095 ? notes : 4095);
    if (right_hook) object->ending_flags = static_cast<uint8_t>(object->ending_flags | 2);
    object = nullptr;
  }
};

}  // namespace

void EndingReading::resolve_endings(TuneVoice& v) {
  if (endings_ == 0) return;  // a tune without endings
  OpenEnding open;
  DrawObject* runs_on = nullptr;  // an ending that ran to the end of the line before
  DrawObject* last_closed = nullptr;  // the last ending's object at a line's end, for a hook
  for (VoiceLine& line : v.lines) {
    NoteObject* o = line.notes->note_objects.head;
    for (int16_t n = line.notes->note_objects.count; n > 0; --n, o = o->next) {
      if (open.object == nullptr && runs_on == nullptr) {
        // No ending is open: the objects up to the next with a drawing
        // object, which may begin one, are passed over.
        while (o->draw_objects.head == nullptr) {
          if (--n == 0) break;
          o = o->next;
        }
        if (n == 0) break;
      }
      if (o->kind == NoteObjectKind::BarLine) {
        const BarLine b = o->bar_line;
        const bool repeat = b == BarLine::RepeatEnd || b == BarLine::RepeatEndStart;
        if (repeat || b == BarLine::Double || b == BarLine::End || b == BarLine::RepeatStart) {
          if (open.object != nullptr) {
            open.close(repeat);
          } else if (runs_on != nullptr && last_closed != nullptr && repeat) {
            // The ending ended with the line before, at this repeat sign.
            last_closed->ending_flags = static_cast<uint8_t>(last_closed->ending_flags | 2);
          }
          runs_on = nullptr;
        }
        continue;
      }
      if (!is_note(o)) continue;
      DrawObject* ending = nullptr;
      for (DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
        if (d->kind == DrawObjectKind::RepeatEnding) ending = d;
      if (ending != nullptr) {
        open.close(false);
        runs_on = nullptr;
        open.object = ending;
        open.notes = 0;
        continue;
      }
      if (runs_on != nullptr) {
        // The ending goes on in this line: a second drawing object here,
        // without the left hook.
        DrawObject& d = score_.add_draw_object_to(*o, DrawObjectKind::RepeatEnding);
        d.ending_number = runs_on->ending_number;
        d.ending_last = runs_on->ending_last;
        d.ending_flags = static_cast<uint8_t>(runs_on->ending_flags & 8);
        runs_on = nullptr;
        open.object = &d;
        open.notes = 0;
        continue;
      }
      if (open.object != nullptr) ++open.notes;
    }
    // A reader ends an ending within its system: one still open goes on in
    // the next line, unless that line closes it before its first note.
    if (open.object != nullptr) {
      runs_on = open.object;
      last_closed = open.object;
      open.close(false);
    }
  }
}

}  // namespace brevane
