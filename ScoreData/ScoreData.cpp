/*
 * These functions build the score tree by appending at the current system, staff and voice, and
 * creating a missing parent first. With a consumer, a new system or finish() hands the completed
 * one over and, unless nodes are being held, empties the node pools for reuse. Drawing objects may
 * outlive that step, because some still wait in the pending queue for a note of a later system.
 * Source places and page breaks noted ahead of time are likewise kept aside until a system takes
 * them.
 */
#include "ScoreData.h"

#include <cstddef>
#include <utility>

namespace brevane {

void fail_list_full(const char* what) { fail(std::string("more than 32767 ") + what); }

void ScoreData::add_system() {
  if (consumer_ != nullptr) {
    // Each hand-over empties the system queue, so with a consumer the queue's own limit is never
    // reached and the total is checked here.
    if (system_count_ == INT16_MAX) fail_list_full("systems in the score");
    // Must come before make(): handing on may reset the system pool, which would destroy a node
    // made earlier.
    if (current_system_ != nullptr) hand_on_current_system();
  }
  System* s = systems_.make();
  score_.systems.append(s, "systems in the score");
  gathering_ = false;
  ++system_count_;
  // system_count_ already includes the new system here, so it is this system's number when page
  // breaks are matched.
  if (!held_places_.empty() || restart_bar_count_ || !page_breaks_.empty()) [[unlikely]]
    take_what_waits_for_system(*s);
  current_system_ = s;
  current_staff_ = nullptr;
  current_voice_ = nullptr;
}

void ScoreData::take_what_waits_for_system(System& s) {
  // Copied, not moved: a held node may belong to any later system, so the list stays until
  // release_nodes() clears it.
  if (!held_places_.empty()) s.places = held_places_;
  if (restart_bar_count_) {
    s.bar_count_reset = true;
    restart_bar_count_ = false;
  }
  for (size_t i = 0; i < page_breaks_.size(); ++i) {
    if (page_breaks_[i] != system_count_) continue;
    s.page_break = true;
    page_breaks_.erase(page_breaks_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
}

inline void ScoreData::append_staff(int16_t top_distance) {
  Staff* s = staves_.make();
  current_system_->staves.append(s, "staves in one system");
  current_staff_ = s;
  current_voice_ = nullptr;
  s->top_distance = top_distance;
}

inline void ScoreData::append_voice() {
  Voice* v = voices_.make();
  current_staff_->voices.append(v, "voices in one staff");
  current_voice_ = v;
}

void ScoreData::add_staff(int16_t top_distance) {
  if (current_system_ == nullptr) add_system();
  append_staff(top_distance);
}

// With nothing current this builds the whole chain: add_staff() adds the system, then the staff,
// and the voice goes under it.
void ScoreData::add_voice() {
  if (current_staff_ == nullptr) add_staff(0);
  append_voice();
}

inline NoteObject& ScoreData::append_clef(ClefCode code) {
  NoteObject* o = note_objects_.make();
  current_voice_->note_objects.append(o, "notes and signs in one system");
  last_note_object_ = o;
  o->kind = NoteObjectKind::Clef;
  o->clef = code;
  return *o;
}

void ScoreData::add_system_with_voice(int16_t top_distance, ClefCode clef) {
  add_system();
  append_staff(top_distance);
  append_voice();
  append_clef(clef);
}

NoteObject& ScoreData::add_rest(int16_t length) {
  NoteObject& o = add_note_object();
  o.kind = NoteObjectKind::Rest;
  o.rest_length = length;
  o.is_grace = false;
  return o;
}

NoteObject& ScoreData::add_meter(int16_t numerator, int16_t denominator, bool alla_breve) {
  NoteObject& o = add_note_object();
  o.kind = NoteObjectKind::Meter;
  o.meter_numerator = numerator;
  o.meter_denominator = denominator;
  o.alla_breve = alla_breve;
  return o;
}

NoteObject& ScoreData::add_key_signature(int16_t key) {
  NoteObject& o = add_note_object();
  o.kind = NoteObjectKind::KeySignature;
  o.key_signature = key;
  return o;
}

// The code is 88 plus the clef's number: Treble gives 88, Tenor 89 and Bass 90.
NoteObject& ScoreData::add_clef(Clef clef) { return add_clef(clef_code(clef)); }

NoteObject& ScoreData::add_clef(ClefCode code) {
  if (current_voice_ == nullptr) add_voice();
  return append_clef(code);
}

// The first syllable's `last` serves as the list's tail pointer, so appending needs no walk;
// `last` in later syllables stays null.
Syllable& ScoreData::add_syllable(NoteObject& chord) {
  Syllable* s = syllables_.make();
  Syllable* first = chord.syllables;
  if (first == nullptr) {
    chord.syllables = s;
    s->last = s;
  } else {
    first->last->next = s;
    first->last = s;
  }
  return *s;
}

Voice* ScoreData::make_voice() { return voices_.make(); }

// The voice must not be in a staff already, since its one `next` pointer links it into the list.
void ScoreData::attach_voice(Voice* v) {
  if (current_staff_ == nullptr) add_staff(0);
  current_staff_->voices.append(v, "voices in one staff");
  current_voice_ = v;
}

DrawObject& ScoreData::add_draw_object_to(NoteObject& o, DrawObjectKind kind) {
  DrawObject* d = fresh_draw_objects_->make();
  d->kind = kind;
  o.draw_objects.append(d, "drawing objects on one note");
  attached_in_system_ = true;
  return *d;
}

// Cuts the queue in two before `from`. With five objects pending and `from` the third, n is 2: the
// queue keeps two and the returned list has three.
Queue<DrawObject> ScoreData::split_pending_draw_objects(DrawObject* from) {
  Queue<DrawObject> tail;
  Queue<DrawObject>& q = pending_draw_objects_;
  if (from == nullptr) return tail;
  DrawObject* before = nullptr;
  int16_t n = 0;
  for (DrawObject* d = q.head; d != nullptr && d != from; d = d->next) {
    before = d;
    ++n;
  }
  // True when the walk ended without meeting `from`, or the queue is empty; the queue is then left
  // untouched.
  if (before == nullptr ? q.head != from : before->next != from) return tail;
  tail.head = from;
  tail.tail = q.tail;
  tail.count = static_cast<int16_t>(q.count - n);
  if (before == nullptr) {
    q.clear();
  } else {
    before->next = nullptr;
    q.tail = before;
    q.count = n;
  }
  return tail;
}

void ScoreData::attach_draw_objects(NoteObject* o, const Queue<DrawObject>& more) {
  if (more.count <= 0 || o == nullptr) return;
  Queue<DrawObject>& q = o->draw_objects;
  if (q.head == nullptr)
    q.head = more.head;
  else
    q.tail->next = more.head;
  q.tail = more.tail;
  // The sum is formed as an int, so it cannot wrap before checked_int16 sees it.
  q.count = checked_int16(q.count + more.count, "drawing objects on one note");
  attached_in_system_ = true;
}

void ScoreData::note_place(const void* node, int line, int column) {
  if (current_system_ != nullptr && !gathering_)
    current_system_->places.push_back(SourcePlace{node, line, column});
  else if (held_places_.size() < 64)
    held_places_.push_back(SourcePlace{node, line, column});
}

// A number below 1 is ignored, and one still to come is stored once, so a single match uses it up.
void ScoreData::break_page_after(int number) {
  if (number < 1) return;
  if (number > system_count_) {
    for (int n : page_breaks_)
      if (n == number) return;
    page_breaks_.push_back(number);
    return;
  }
  // The current system; one before it keeps its flags, whether it has been
  // handed on or the tree keeps it.
  if (number == system_count_ && current_system_ != nullptr) current_system_->page_break = true;
}

// A second call does nothing, because handing on leaves no current system.
void ScoreData::finish() {
  if (consumer_ != nullptr && current_system_ != nullptr) hand_on_current_system();
}

void ScoreData::hand_on_current_system() {
  // The consumer must finish with the nodes inside take(): unless they are held, they are
  // destroyed below.
  consumer_->take(*current_system_);
  if (holding_) {
    // The nodes stay (those of voices gathered for later systems among them);
    // the next system starts without a current one.
    score_.systems.clear();
    current_system_ = nullptr;
    current_staff_ = nullptr;
    current_voice_ = nullptr;
    return;
  }
  if (pending_draw_objects_.count == 0) {  // both pools are free
    draw_objects_a_.reset();
    draw_objects_b_.reset();
  } else if (attached_in_system_) {
    // Every drawing object made before this system's last attachment went to
    // a note of this system or of one before it, so the held pool is free;
    // the waiting ones, made since, are in the fresh pool, which is held now.
    held_draw_objects_->reset();
    // The emptied pool now supplies new objects, while the waiting ones rest in the other until a
    // later hand-over finds them attached.
    std::swap(fresh_draw_objects_, held_draw_objects_);
  }
  // Otherwise no note of this system received any: whatever the fresh pool
  // holds is still waiting, and both pools stay as they are.
  attached_in_system_ = false;
  syllables_.reset();
  note_objects_.reset();
  voices_.reset();
  staves_.reset();
  systems_.reset();
  score_.systems.clear();
  current_system_ = nullptr;
  current_staff_ = nullptr;
  current_voice_ = nullptr;
  // Its node went with the pool reset, so the pointer would dangle.
  last_note_object_ = nullptr;
}

size_t ScoreData::tree_bytes() const {
  size_t n = arena_.used();
  auto texts = [&n](const Queue<DrawObject>& q) {
    // A capacity above an empty string's means the text has a heap block of its own, counted with
    // its terminator: capacity 30 adds 31 bytes.
    for (const DrawObject* d = q.head; d != nullptr; d = d->next)
      if (d->text.capacity() > std::string().capacity()) n += d->text.capacity() + 1;
  };
  texts(pending_draw_objects_);
  for (const System* s = score_.systems.head; s != nullptr; s = s->next)
    for (const Staff* t = s->staves.head; t != nullptr; t = t->next)
      for (const Voice* v = t->voices.head; v != nullptr; v = v->next)
        for (const NoteObject* o = v->note_objects.head; o != nullptr; o = o->next) texts(o->draw_objects);
  return n;
}

}  // namespace brevane
