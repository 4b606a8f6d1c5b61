// A voice's record and one record per note object of it: rests and chords
// (the durational record, then their own bytes) and the staff signs (clef,
// key, meter, bar line).
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "../ScoreData/Failure.h"
#include "DrawObjects.h"

namespace brevane {

namespace {

// The duration code of a length whose highest 1 bit is bit n: a whole note
// (256, bit 8) is 0, a half 1 ... a 256th (1) 8; a double whole (512) is 9.
constexpr uint8_t kDurationCodes[10] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9};

// The most bytes a rest or chord writes besides its drawing objects and
// its syllables (a chord of eight notes: 2 + 3 + 7 + 1 + 16), and a staff
// sign.
constexpr size_t kNoteRoom = 32;

// The failures, out of line: the writing code stays small, and the strings
// of their messages take no room in the frame of the system's writing.
[[noreturn, gnu::cold, gnu::noinline]] void fail_duration(int16_t length, bool rest) {
  fail("duration " + std::to_string(length) + " is too long for a " + (rest ? "rest" : "note"));
}
[[noreturn, gnu::cold, gnu::noinline]] void fail_clef(Clef clef) {
  fail("cannot write clef " + std::to_string(number_of(clef)));
}
[[noreturn, gnu::cold, gnu::noinline]] void fail_kind(NoteObjectKind kind) {
  if (kind == NoteObjectKind::Slur) fail("cannot write a slur note object");
  fail("cannot write a note object of kind " + std::to_string(number_of(kind)));
}
[[noreturn, gnu::cold, gnu::noinline]] void fail_chord_size(int count) {
  fail("chord of " + std::to_string(count) + " notes cannot be written (at most 8)");
}
[[noreturn, gnu::cold, gnu::noinline]] void fail_verse(int16_t verse) {
  fail("syllable of verse " + std::to_string(verse) + (verse < 0 ? " on a chord" : " out of order on a chord"));
}

// The dots and the duration code of every length a rest or chord can be
// written with (0 .. 1023).  A length is a power of two (the duration code)
// plus dots: the position of its highest 1 bit picks the code and the 1 bits
// below it are the dots.  A length of 1 or less has no dots and the code of
// bit 0.
struct LengthCode {
  uint8_t dots;
  uint8_t code;
};
struct LengthTable {
  static constexpr int kLengths = 1024;
  LengthCode of[kLengths];
  // The eight bytes of a plain note of each length (see put_plain_note):
  // its kind, 0, its dots and its duration code, no chord flags, one note,
  // and 0 where its pitch and alteration go.
  uint64_t plain_note[kLengths];
  constexpr LengthTable() : of(), plain_note() {
    for (int length = 0; length < kLengths; ++length) {
      const auto bits = static_cast<uint16_t>(length);
      const int halvings = length > 1 ? std::bit_width(bits) - 1 : 0;
      const int dots = length > 1 ? std::popcount(bits) - 1 : 0;
      of[length] = {static_cast<uint8_t>(dots), kDurationCodes[halvings]};
      plain_note[length] = uint64_t{number_of(NoteObjectKind::Chord)} | uint64_t{of[length].dots} << 16 |
                           uint64_t{of[length].code} << 24 | uint64_t{1} << 40;
    }
  }
};
constexpr LengthTable kLengthTable;

// The part rests and chords share, written into the record `r`; `draw`
// writes the drawing objects of `o` when it has any (between the durational
// bytes and the rest's or chord's own).
template <typename Draw>
BREVANE_INLINE void put_durational(Record& r, const NoteObject* o, Draw draw) {
  // The score keeps a rest's length in its own field; the file takes it
  // where a chord's length goes.  The fields are read before any byte is
  // stored (a store could alias them).
  const bool rest = o->kind == NoteObjectKind::Rest;
  const int16_t length = rest ? o->rest_length : o->length;
  const bool grace = o->is_grace;
  const bool invisible = rest && o->rest_invisible;
  const bool drawn = o->draw_objects.count > 0;
  const int16_t tuplet = o->tuplet;
  // Lengths of 1 or less, negative ones included, are written as a 256th.
  // A length too long for any duration code still has its dots byte written
  // before the failure.
  LengthCode lc{0, kDurationCodes[0]};
  const bool too_long = length >= LengthTable::kLengths;
  if (too_long)
    lc.dots = static_cast<uint8_t>(std::popcount(static_cast<uint16_t>(length)) - 1);
  else if (length > 1)
    lc = kLengthTable.of[length];
  int dots = lc.dots;
  if (grace) dots += 4 + 16;
  if (invisible) dots += 32;
  r.byte(static_cast<uint8_t>(dots));  // at most 14 + 20 + 32
  if (too_long) fail_duration(length, rest);
  int flags = drawn ? 64 : 0;
  if (tuplet > 0) flags += 32;
  r.byte(static_cast<uint8_t>(lc.code + flags));
  if (tuplet > 0) r.byte(narrow_to_byte(tuplet, "tuplet number"));
  if (drawn) {
    r.suspend();
    draw(o);
    r.resume(kNoteRoom);
  }
}

// The chord's own part, written into the record `r`: the flags and what
// they announce, in the order of their bits, then the notes; `verses`
// writes the syllables when the chord has any.
template <typename Verses>
BREVANE_INLINE void put_chord_part(Record& r, const NoteObject* chord, Verses verses) {
  // The fields are read before any byte is stored (a store could alias them).
  const bool grace = chord->is_grace;
  const int16_t beam = chord->beam_mode;
  const int16_t articulation = chord->articulation;
  const uint8_t tie = chord->tie;
  const uint8_t tremolo = chord->tremolo;
  const Syllable* syllables = chord->syllables;
  const ChordNotes& notes = chord->notes;
  const int count = notes.count;
  int flags = 0;
  if (grace) flags += 4;
  if (beam > 0) flags += 1;
  if (articulation > 0 || tremolo > 0) flags += 8;
  if (tie != 0) flags += 16;
  if (syllables != nullptr) flags += 64;
  r.byte(static_cast<uint8_t>(flags));
  if (flags & 1) r.byte(narrow_to_byte(beam, "beam code"));
  if (flags & 4) {
    r.byte(1);
    r.byte(0);
  }
  if (flags & 8) {
    r.byte(tremolo);
    r.byte(narrow_to_byte(articulation < 0 ? 0 : articulation, "articulation code"));
  }
  if (flags & 16) r.byte(tie);
  if (flags & 64) {
    r.suspend();
    verses(syllables);
    r.resume(kNoteRoom);
  }
  if (count == 0) {  // the empty chord "[]": one note, pitch 0, accidental 0
    r.uinteger(1);
    r.byte(0);
    r.byte(0);
    return;
  }
  if (count < 0 || count > ChordNotes::kMaxNotes) fail_chord_size(count);
  r.uinteger(static_cast<int16_t>(count));
  for (int i = 0; i < count; ++i) {
    r.byte(notes.pitch[i]);
    r.byte(notes.alteration[i]);
  }
}

// The rest's own part: its flags, and the count of bars of a multi-measure
// rest (flag 1).
BREVANE_INLINE void put_rest_part(Record& r, const NoteObject* rest) {
  const int16_t measures = rest->rest_measures;
  if (measures <= 0) {
    r.byte(0);
    return;
  }
  r.byte(1);
  r.uinteger(measures, "bars of a multi-measure rest");
}

BREVANE_INLINE void put_clef(Record& r, Clef clef) {
  switch (clef) {
    case Clef::Treble:
    case Clef::Tenor:
    case Clef::Bass:
      r.byte(clef_code(clef));
      return;
  }
  fail_clef(clef);
}

}  // namespace

void ScoreWriter::write_durational(const NoteObject* o) {
  Record r(*out_, kNoteRoom);
  put_durational(r, o, [this](const NoteObject* d) { write_draw_objects(d); });
}

void ScoreWriter::write_rest(const NoteObject* rest) {
  Record r(*out_, kNoteRoom);
  put_durational(r, rest, [this](const NoteObject* d) { write_draw_objects(d); });
  put_rest_part(r, rest);
}

void ScoreWriter::write_chord(const NoteObject* chord) {
  Record r(*out_, kNoteRoom);
  put_durational(r, chord, [this](const NoteObject* d) { write_draw_objects(d); });
  put_chord_part(r, chord, [this](const Syllable* s) { write_verses(s); });
}

void ScoreWriter::write_verses(const Syllable* first) {
  // One slot per verse up to the last one the chord has: the verses come
  // in their order, each at most once.  Nothing is written when they do not.
  int last = -1;
  for (const Syllable* s = first; s != nullptr; s = s->next) {
    if (s->verse <= last) fail_verse(s->verse);
    last = s->verse;
  }
  write_unsigned(checked_int16(last + 1, "number of verses"));
  int slot = 0;
  for (const Syllable* s = first; s != nullptr; s = s->next, ++slot) {
    for (; slot < s->verse; ++slot) write_byte(0);  // a verse without a syllable here
    // Present; a text follows, the hyphen and the extender where it has them.
    write_byte(1);
    write_byte(static_cast<uint8_t>(16 + (s->hyphen ? 4 : 0) + (s->extender ? 2 : 0)));
    write_string(s->text);
  }
}

void ScoreWriter::write_meter(int16_t numerator, int16_t denominator, bool alla_breve) {
  Record r(*out_, kNoteRoom);
  put_meter(r, numerator, denominator, alla_breve);
}

void ScoreWriter::write_bar_line(BarLine kind) { write_byte(number_of(kind)); }

void ScoreWriter::write_key_signature(int16_t key) { write_byte(narrow_to_byte(key, "key signature")); }

void ScoreWriter::write_clef(Clef clef) {
  Record r(*out_, kNoteRoom);
  put_clef(r, clef);
}

namespace {

// A chord is a plain note when it has one note and no grace, tuplet, beam,
// articulation, tremolo, tie or syllable, and its length has a duration
// code: most objects of a voice are.  Its drawing objects, where it has
// any, come between its first four bytes and its last four.  The fields that
// tell it lie side by side in two runs of eight bytes, the first from the
// drawing-object count to the count of notes, the second from the length
// to the tie, so that a load of each run, the syllables' pointer beside
// them and one comparison test them all.
constexpr size_t kFirstRun = offsetof(NoteObject, draw_objects) + offsetof(Queue<DrawObject>, count);
constexpr size_t kSecondRun = offsetof(NoteObject, length);
static_assert(offsetof(NoteObject, tuplet) == kFirstRun + 2 && offsetof(NoteObject, is_grace) == kFirstRun + 4 &&
                  offsetof(NoteObject, kind) == kFirstRun + 5 &&
                  offsetof(NoteObject, notes) + offsetof(ChordNotes, count) == kFirstRun + 6,
              "the first run of a plain note's fields is eight bytes side by side");
static_assert(offsetof(NoteObject, beam_mode) == kSecondRun + 2 && offsetof(NoteObject, articulation) == kSecondRun + 4 &&
                  offsetof(NoteObject, tremolo) == kSecondRun + 6 && offsetof(NoteObject, tie) == kSecondRun + 7,
              "the second run of a plain note's fields is eight bytes side by side");
static_assert(std::endian::native == std::endian::little, "a run of fields is read as one little-endian word");

// The eight bytes at `offset` in `o`.
BREVANE_INLINE uint64_t run_at(const NoteObject* o, size_t offset) {
  uint64_t run;
  std::memcpy(&run, reinterpret_cast<const unsigned char*>(o) + offset, 8);
  return run;
}

// The first run as a plain note without drawing objects has it: a chord of
// one note, no tuplet, no grace, and a drawing-object count of 0.  The
// count is the run's lowest bits: a plain note with up to 255 drawing
// objects, the most a note of the file has, differs from it in no other.
constexpr uint64_t kPlainFirstRun = uint64_t{number_of(NoteObjectKind::Chord)} << 8 * (offsetof(NoteObject, kind) - kFirstRun) |
                                    uint64_t{1} << 8 * (offsetof(NoteObject, notes) - kFirstRun);
constexpr uint64_t kMostDrawObjects = 255;
// The second run of a plain note is its length, below 1024, and nothing
// else.
constexpr uint64_t kAnyLength = LengthTable::kLengths - 1;

// The flag of the duration code's byte (the head's last) that announces
// drawing objects.
constexpr uint32_t kDrawnHead = uint32_t{64} << 24;

// The most note objects a voice writes with one test for room: every one
// but the last of a run may be a plain note (eight bytes), and the last
// one a plain note with drawing objects, which writes at most nine bytes
// (its head, count and note, when its list has no object) before it asks
// for room itself.
constexpr int kRunOfObjects = 32;
static_assert(8 * (kRunOfObjects - 1) + 9 <= Record::kMaxRoom, "a run of note objects fits the room asked for it");

}  // namespace

BREVANE_INLINE bool ScoreWriter::put_plain_note(Record& r, const NoteObject* o) {
  // Every bit of the two runs that differs from a plain note's without
  // drawing objects, and the syllables' pointer, in one word: the common
  // note is written as soon as it is 0.
  const uint64_t first = run_at(o, kFirstRun);
  const uint64_t differs = (first ^ kPlainFirstRun) | (run_at(o, kSecondRun) & ~kAnyLength) |
                           reinterpret_cast<uintptr_t>(o->syllables);
  if (differs == 0) [[likely]] {
    r.eight_bytes(kLengthTable.plain_note[o->length]);
    r.byte_before(2, o->notes.pitch[0]);
    r.byte_before(1, o->notes.alteration[0]);
    return true;
  }
  // A plain note with drawing objects differs in their count alone, in the
  // word's low bits, below those of the other fields it holds (the length's
  // from 1024 up, the pointer's).  One with more than the file holds on a
  // note fails on the path of every note object; the others have their
  // objects between their head and their note.
  if (differs > kMostDrawObjects) return false;
  r.four_bytes(static_cast<uint32_t>(kLengthTable.plain_note[o->length]) | kDrawnHead);
  // The word is the count here (1 to 255).
  put_draw_objects(r, static_cast<uint8_t>(differs), o->draw_objects.head);  // room for four bytes more
  r.byte(0);
  r.byte(1);
  r.byte(o->notes.pitch[0]);
  r.byte(o->notes.alteration[0]);
  r.make_room<Record::kMaxRoom>();  // for the rest of a voice's run
  return true;
}

BREVANE_INLINE bool ScoreWriter::put_staff_sign(Record& r, const NoteObject* o) {
  const NoteObjectKind kind = o->kind;
  if (kind != NoteObjectKind::Clef && kind != NoteObjectKind::KeySignature && kind != NoteObjectKind::BarLine)
    return false;
  // Its kind, two bytes 0 and its own byte.
  r.byte(number_of(kind));
  r.byte(0);
  r.byte(0);
  if (kind == NoteObjectKind::Clef)
    r.byte(o->clef);  // the file's own code
  else if (kind == NoteObjectKind::KeySignature)
    r.byte(narrow_to_byte(o->key_signature, "key signature"));
  else
    r.byte(number_of(o->bar_line));
  return true;
}

void ScoreWriter::write_note_object(const NoteObject* o) {
  {
    Record r(*out_, kNoteRoom);
    // A plain note, with or without drawing objects, takes the straight
    // path; its bytes are the same as the general path writes for it.
    if (put_plain_note(r, o) || put_staff_sign(r, o)) return;
  }
  write_other_note_object(o);
}

void ScoreWriter::write_other_note_object(const NoteObject* o) {
  Record r(*out_, kNoteRoom);
  r.byte(number_of(o->kind));
  r.byte(0);
  auto draw = [this](const NoteObject* d) { write_draw_objects(d); };
  switch (o->kind) {
    case NoteObjectKind::Rest:
      put_durational(r, o, draw);
      put_rest_part(r, o);
      return;
    case NoteObjectKind::Chord:
      put_durational(r, o, draw);
      put_chord_part(r, o, [this](const Syllable* s) { write_verses(s); });
      return;
    case NoteObjectKind::Clef:
    case NoteObjectKind::KeySignature:
    case NoteObjectKind::BarLine:
      return;  // put_staff_sign writes them: not reached
    case NoteObjectKind::Meter:
      r.byte(0);
      try {
        put_meter(r, o->meter_numerator, o->meter_denominator, o->alla_breve);
      } catch (ConversionError& e) {
        place(e, o);
        throw;
      }
      return;
    case NoteObjectKind::Slur:
      break;
  }
  // No reader creates a slur note object (or any other kind): reaching this
  // is a fault.  The two head bytes are already written.
  fail_kind(o->kind);
}

void ScoreWriter::write_voice(const Voice* v) {
  Record r(*out_, kNoteRoom);
  r.byte(67);  // 'C'
  r.byte(10);
  r.byte(1);
  put_font(r, Font::Times12, kNoteRoom);
  r.byte(0);
  r.byte(0);
  r.uinteger(v->note_objects.count);
  // The note objects follow through the same pointer, in runs with room
  // asked once before each: the room of a run of plain notes and staff
  // signs, which take eight bytes at most.  A plain note with drawing
  // objects asks for room before each text and again after its last bytes,
  // and the objects written apart leave room as large, so that the objects
  // after them in the run have it too.
  const NoteObject* o = v->note_objects.head;
  for (int left = v->note_objects.count; left > 0;) {
    r.make_room<Record::kMaxRoom>();
    int run = left < kRunOfObjects ? left : kRunOfObjects;
    left -= run;
    for (; run > 0; --run, o = o->next) {
      if (put_plain_note(r, o) || put_staff_sign(r, o)) [[likely]]
        continue;
      r.suspend();
      write_other_note_object(o);
      r.resume(Record::kMaxRoom);
    }
  }
}

}  // namespace brevane
