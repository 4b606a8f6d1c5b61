// The decorations of the extended reading, and the pass that turns the
// marks they leave into wedges' and trill lines' spans, ties and
// articulations once a voice is read.
#include "Marks.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "Voices.h"

namespace brevane {

DecorationMark decoration_mark(std::string_view name) {
  using K = DecorationMark::Kind;
  struct Entry {
    std::string_view name;
    DecorationMark mark;
  };
  // The symbols are characters of the notation program's symbol font.
  static constexpr Entry kMarks[] = {
      {"pppp", {K::Symbol, "r", true, 0}},  // the font has no pppp: ppp
      {"ppp", {K::Symbol, "r", true, 0}},
      {"pp", {K::Symbol, "q", true, 0}},
      {"p", {K::Symbol, "p", true, 0}},
      {"mp", {K::Symbol, "i", true, 0}},
      {"mf", {K::Symbol, "j", true, 0}},
      {"f", {K::Symbol, "f", true, 0}},
      {"ff", {K::Symbol, "g", true, 0}},
      {"fff", {K::Symbol, "h", true, 0}},
      {"ffff", {K::Symbol, "h", true, 0}},  // nor ffff: fff
      {"sfz", {K::Symbol, "z", true, 0}},
      {"sf", {K::Symbol, "s", true, 0}},
      {"fz", {K::Symbol, "{", true, 0}},
      {"fp", {K::Symbol, "|", true, 0}},
      {"crescendo(", {K::WedgeStart, "", false, 0}},
      {"<(", {K::WedgeStart, "", false, 0}},
      {"crescendo)", {K::WedgeEnd, "", false, 0}},
      {"<)", {K::WedgeEnd, "", false, 0}},
      {"diminuendo(", {K::WedgeStart, "", false, 1}},
      {">(", {K::WedgeStart, "", false, 1}},
      {"diminuendo)", {K::WedgeEnd, "", false, 0}},
      {">)", {K::WedgeEnd, "", false, 0}},
      {"fermata", {K::Symbol, "u", false, 0}},
      {"invertedfermata", {K::Symbol, "k", true, 0}},
      {"trill", {K::Symbol, "t", false, 0}},
      {"trill(", {K::TrillStart, "", false, 0}},
      {"trill)", {K::TrillEnd, "", false, 0}},
      {"mordent", {K::Symbol, "x", false, 0}},
      {"lowermordent", {K::Symbol, "x", false, 0}},
      {"uppermordent", {K::Symbol, "l", false, 0}},
      {"pralltriller", {K::Symbol, "l", false, 0}},
      {"turn", {K::Symbol, "w", false, 0}},
      {"roll", {K::Symbol, "w", false, 0}},   // as "~"
      {"upbow", {K::Symbol, "Z", false, 0}},  // as "u"
      {"downbow", {K::Symbol, "Y", false, 0}},  // as "v"
      {"staccato", {K::Articulation, "", false, 1}},
      {"tenuto", {K::Articulation, "", false, 2}},
      {"staccatissimo", {K::Articulation, "", false, 4}},
      {"wedge", {K::Articulation, "", false, 4}},
      {"accent", {K::Articulation, "", false, 5}},
      {">", {K::Articulation, "", false, 5}},
      {"emphasis", {K::Articulation, "", false, 5}},
      {"marcato", {K::Articulation, "", false, 6}},
      {"^", {K::Articulation, "", false, 6}},
      {"segno", {K::Text, "Segno", false, 0}},
      {"coda", {K::Text, "Coda", false, 0}},
      {"D.S.", {K::Text, "D.S.", false, 0}},
      {"D.C.", {K::Text, "D.C.", false, 0}},
      {"dacapo", {K::Text, "Da Capo", false, 0}},
      {"dacoda", {K::Text, "Da Coda", false, 0}},
      {"fine", {K::Text, "Fine", false, 0}},
  };
  for (const Entry& e : kMarks)
    if (e.name == name) return e.mark;
  return {};
}

void MarkReading::decoration(std::string_view name) {
  const DecorationMark m = decoration_mark(name);
  using K = DecorationMark::Kind;
  if (m.kind != K::None) walk_notes_ = true;
  switch (m.kind) {
    case K::None:
      return;
    case K::Symbol:
    case K::Text: {
      DrawObject& d = score_.add_draw_object(DrawObjectKind::SimpleText);
      d.text.assign(m.text);
      d.font = m.kind == K::Symbol ? Font::MusicSymbols12 : Font::Times10;
      d.align = 1;
      d.dx = 20;
      d.dy = m.below ? 250 : m.kind == K::Symbol ? -150 : -250;
      // Its row: the symbols next to the staff, the texts beyond them (the
      // chord symbols nearer still).
      d.place = m.below ? TextPlace::Below : TextPlace::Above;
      d.rank = m.kind == K::Symbol ? 1 : 2;
      return;
    }
    case K::Articulation:
      score_.add_draw_object(DrawObjectKind::ArticulationMark).articulation = m.code;
      return;
    case K::WedgeStart:
      score_.add_draw_object(DrawObjectKind::Wedge).decrescendo = m.code != 0;
      return;
    case K::WedgeEnd:
      score_.add_draw_object(DrawObjectKind::WedgeEnd);
      return;
    case K::TrillStart:
      score_.add_draw_object(DrawObjectKind::Trill);
      return;
    case K::TrillEnd:
      score_.add_draw_object(DrawObjectKind::TrillEnd);
      return;
  }
}

namespace {

// A wedge or trill line waiting for the note it ends on.  Readers end one
// where the note it spans to begins: so it spans to the note after its last
// one, where the line has one.
struct OpenSpan {
  NoteObject* owner = nullptr;  // the note it stands on
  DrawObject* object = nullptr;
  int notes = 0;        // the rests and chords after the owner so far
  bool ending = false;  // its last note is counted: it ends at the next one

  // Ends it: over the notes counted (readers take at most 4095, and find its
  // end only in the owner's system), or, over none, it is to go: it is
  // marked, and its note is swept once all marks are known.
  void close(std::vector<NoteObject*>& to_sweep) {
    if (object == nullptr) return;
    if (notes > 0) {
      object->slur_span = static_cast<int16_t>(notes < 4095 ? notes : 4095);
    } else {
      object->kind = DrawObjectKind::Dropped;
      if (to_sweep.empty() || to_sweep.back() != owner) to_sweep.push_back(owner);
    }
    object = nullptr;
  }
};

// Takes `d` off the list `q`, `prev` the object before it (null where `d`
// is the first); `d` keeps its link to the next.
void unlink(Queue<DrawObject>& q, DrawObject* prev, DrawObject* d) {
  if (prev == nullptr)
    q.head = d->next;
  else
    prev->next = d->next;
  if (q.tail == d) q.tail = prev;
  --q.count;
}

// Whether `o` holds no mark: no drawing object, or one text alone (as a
// chord symbol is), which makes no rows.
bool holds_no_mark(const NoteObject* o) {
  return o->draw_objects.head == nullptr ||
         (o->draw_objects.count == 1 && o->draw_objects.head->kind == DrawObjectKind::SimpleText);
}

// From `o` on, the first of the `n` objects left that holds a mark, `n`
// counting it and those after it; null, `n` 0, where none does.
NoteObject* next_with_mark(NoteObject* o, int& n) {
  for (; n > 0; --n, o = o->next)
    if (!holds_no_mark(o)) return o;
  return nullptr;
}

// Takes the dropped objects off `o`'s list, in one pass however many.
void sweep_dropped(NoteObject* o) {
  Queue<DrawObject>& q = o->draw_objects;
  DrawObject* prev = nullptr;
  for (DrawObject* d = q.head; d != nullptr; d = d->next) {
    if (d->kind != DrawObjectKind::Dropped)
      prev = d;
    else
      unlink(q, prev, d);
  }
}

}  // namespace

bool MarkReading::element(Cursor& cursor) {
  const char c = cursor.current();
  if (c != 'H' && c != 'T' && c != 'L') return false;
  decoration(c == 'H' ? "fermata" : c == 'T' ? "trill" : "accent");
  cursor.advance();
  return true;
}

bool MarkReading::grace_slash(Cursor& cursor, bool in_grace_group) {
  const int at = cursor.position();
  if (cursor.current() != '/' || !in_grace_group || at == 0 || cursor.line()[at - 1] != '{') return false;
  slashed_ = true;
  cursor.advance();
  return true;
}

void MarkReading::slash(NoteObject& note) {
  if (note.kind == NoteObjectKind::Chord && note.is_grace) {
    // Written as an eighth, the acciaccatura's shape: readers take a
    // slashed grace note of another length for another kind of grace note.
    note.tremolo = 1;
    note.length = 32;
  } else if (!note.is_grace) {
    slashed_ = false;  // the group is over
  }
}

void MarkReading::text_joined(const Queue<DrawObject>& pending) {
  // A slur, a tuplet's bracket or an ending beside one text makes no rows.
  int texts = 0;
  for (const DrawObject* d = pending.head; d != nullptr; d = d->next)
    if (d->kind == DrawObjectKind::SimpleText) ++texts;
  if (texts >= 2) walk_notes_ = true;
}

void MarkReading::tie() {
  walk_notes_ = true;
  score_.add_draw_object(DrawObjectKind::TieMark);
}

// A bar line has no drawing object of its own: it marks the next note
// appended, in whatever voice or tune (as a drawing object waiting for it
// would reach it).
void MarkReading::bar_line() { after_bar_ = true; }

void MarkReading::add_after_bar_growing(const NoteObject* note) { after_bars_.push_back(note); }

const std::vector<const NoteObject*>& MarkReading::notes_after_bars() {
  std::sort(after_bars_.begin(), after_bars_.end(), std::less<const NoteObject*>());
  return after_bars_;
}

void MarkReading::resolve_marks(TuneVoice& v, std::vector<NoteObject*>* crowded) {
  if (!walk_notes_ && !v.has_verses) return;
  NoteObject* tie_from = nullptr;  // the chord a tie waits on
  bool tie_after_group = false;    // a tie from a long note written as tied parts leaves from its last
  OpenSpan wedge, trill;
  std::vector<NoteObject*> to_drop;  // the notes of wedges and trill lines over none, in their order
  const bool verses = v.has_verses;
  // The marks on note `o`, each taken off its list (a wedge or trill line
  // stays, as the drawing object it is): true where a tie or span begins.
  // `texts`: the texts it holds.
  auto take_marks = [&](NoteObject* o, int& texts) {
    bool begins = false;
    Queue<DrawObject>& q = o->draw_objects;
    DrawObject* prev = nullptr;
    for (DrawObject* d = q.head; d != nullptr;) {
      DrawObject* const next = d->next;
      if (d->kind == DrawObjectKind::SimpleText) {  // as most are
        ++texts;
        prev = d;
        d = next;
        continue;
      }
      bool drop = true;
      switch (d->kind) {
        case DrawObjectKind::TieMark:
          if (o->kind == NoteObjectKind::Chord && (o->tie & 2) != 0) {
            tie_after_group = true;
          } else if (o->kind == NoteObjectKind::Chord) {
            o->tie |= 2;
            tie_from = o;
          }
          begins = true;
          break;
        case DrawObjectKind::ArticulationMark:
          if (o->kind == NoteObjectKind::Chord) o->articulation = d->articulation;
          break;
        case DrawObjectKind::WedgeEnd:
          if (wedge.object != nullptr) wedge.ending = true;
          break;
        case DrawObjectKind::TrillEnd:
          if (trill.object != nullptr) trill.ending = true;
          break;
        case DrawObjectKind::Wedge:
        case DrawObjectKind::Trill: {
          OpenSpan& span = d->kind == DrawObjectKind::Wedge ? wedge : trill;
          span.close(to_drop);  // one left open ends before the next begins
          span = OpenSpan{o, d, 0, false};
          drop = false;
          begins = true;
          break;
        }
        default:
          drop = false;
          break;
      }
      if (drop)  // a mark of the reading's own leaves the list
        unlink(q, prev, d);
      else
        prev = d;
      d = next;
    }
    return begins;
  };
  // Something waits for the notes to come: a tie, a span's count, the lyrics.
  bool waiting = verses;
  for (VoiceLine& line : v.lines) {
    NoteObject* o = line.notes->note_objects.head;
    for (int n = line.notes->note_objects.count; n > 0; --n, o = o->next) {
      if (!waiting) {
        // Nothing waits: the objects without a mark, as most notes, are
        // passed over up to the next with one.
        o = next_with_mark(o, n);
        if (o == nullptr) break;
      } else {
        // A chord tied from the one before already is a later part of a long
        // note written as tied parts: one note for the lyrics.
        if (verses && o->kind == NoteObjectKind::Chord && (o->tie & 1) != 0) v.note_parts.insert(o);
        if (o->kind == NoteObjectKind::Chord || o->kind == NoteObjectKind::Rest) {
          ++wedge.notes;
          ++trill.notes;
          if (wedge.ending) wedge.close(to_drop);
          if (trill.ending) trill.close(to_drop);
        }
        // A tie ends on the next chord that is no grace note.
        if (tie_from != nullptr && o->kind == NoteObjectKind::Chord && !o->is_grace) {
          o->tie |= 1;
          tie_from = nullptr;
        }
      }
      bool begins = false;
      if (o->draw_objects.head != nullptr) {
        int texts = 0;
        begins = take_marks(o, texts);
        if (crowded != nullptr && texts >= 2) crowded->push_back(o);
      }
      if (tie_after_group && o->kind == NoteObjectKind::Chord && (o->tie & 2) == 0) {
        o->tie |= 2;
        tie_from = o;
        tie_after_group = false;
      }
      if (waiting || begins)
        waiting = verses || tie_from != nullptr || tie_after_group || wedge.object != nullptr || trill.object != nullptr;
    }
    // Readers end a wedge or trill line within its system: one still open
    // ends with the line.
    wedge.close(to_drop);
    trill.close(to_drop);
    waiting = verses || tie_from != nullptr || tie_after_group;
  }
  // A note comes once (its marks are met together), or again after others
  // at most where both spans met it.
  std::sort(to_drop.begin(), to_drop.end());
  to_drop.erase(std::unique(to_drop.begin(), to_drop.end()), to_drop.end());
  for (NoteObject* o : to_drop) sweep_dropped(o);
}

}  // namespace brevane
