// The score file writer: walks a finished score tree once, from its root
// down, and writes the score file front to back into a byte sink.
//
// The operations are named after what they write: value encodings
// (Encoding.h), fonts and drawing objects (DrawObjects.h, DrawObjects.cpp),
// voices and note objects (NoteObjects.cpp) and the file (ScoreFile.cpp).
// Every failure raises ConversionError with the bytes before it already in
// the sink; nothing is patched afterwards.
//
// Lists of systems, staves, voices and note objects are walked by their count
// from the head (`next` is never tested for nil); a drawing-object list is
// walked along `next` until nil, its count byte being the queue's count.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/Failure.h"
#include "../ScoreData/ScoreData.h"
#include "Encoding.h"

namespace brevane {

// Calls `write` for the first `count` nodes from the head along `next`.  The
// `next` of the last node is read but never followed, and no `next` is
// tested for nil.
template <typename T, typename F>
BREVANE_INLINE void for_each_counted(const Queue<T>& q, F write) {
  const T* node = q.head;
  for (int n = q.count; n > 0; --n, node = node->next) write(node);
}

// Which fonts the file has defined so far: a font gets the next number at
// its first use, when its record is written; later uses write the number.
class FontTable {
 public:
  // The font's number in the file, 0 while it has none; 0 for a value that
  // names no font, which is never defined.
  int16_t number(Font f) const { return numbers_[number_of(f)]; }
  int16_t count() const { return count_; }
  // Gives `f` the next number.
  int16_t define(Font f) {
    count_ = checked_int16(count_ + 1, "number of fonts");
    numbers_[static_cast<int>(f)] = count_;
    return count_;
  }

 private:
  // A slot for every value a Font can hold, so that number() needs no test.
  static_assert(std::is_same_v<std::underlying_type_t<Font>, uint8_t>, "a font is one byte");
  int16_t numbers_[256] = {};
  int16_t count_ = 0;
};

class ScoreWriter {
 public:
  // Starts with an empty font table.  Never changes the tree it writes.
  ScoreWriter() = default;
  ScoreWriter(const ScoreWriter&) = delete;
  ScoreWriter& operator=(const ScoreWriter&) = delete;

  void open(ByteSink& out);  // every later byte goes to `out`, until open() again
  void close();              // hands the last bytes on (flush)

  // The whole file: the head, the number of systems, the systems, the tail.
  void write_score(const Score& score);
  // The file in parts, for a score written system by system: everything
  // before the number of systems, the number, each system, the four bytes
  // after the last.  The head holds the parts of `score` outside its
  // systems (staff layouts, brackets, page texts) and defines the first two
  // fonts, Times12 and Times10.  It fails when a staff written so far takes
  // a staff layout the score does not have, or a bracket names one.
  void write_head(const Score& score);
  // For a writer that writes the systems before the head (into a sink of
  // their own): gives the head's two fonts their numbers, as the head will,
  // before anything else is written.
  void number_head_fonts();
  void write_system_count(int16_t count);
  void write_tail();

  // Value encodings.  Before open() and after close() a write fails ("the
  // score file is not open").
  void write_byte(uint8_t b) { put_byte(*out_, b); }
  void write_word(uint16_t w) { put_word(*out_, w); }
  void write_integer(int16_t i) { put_integer(*out_, i); }
  void write_unsigned(int16_t i) { put_unsigned(*out_, i); }
  void write_string(std::string_view s) { put_string(*out_, s); }
  void write_bool(bool b) { put_bool(*out_, b); }
  void write_point(int16_t x, int16_t y) { put_point(*out_, x, y); }

  // Fonts and drawing objects.
  void write_font(Font font);  // its record at its first use, its number afterwards
  void write_slur(int16_t span);
  void write_repeat_ending(int16_t number);  // a plain one: one number, no span, the left hook
  // An ending from number `first` to `last` over `span` notes after its
  // first, with its flags byte (1 left hook, 2 right hook, 8 every number).
  void write_repeat_ending(int16_t first, int16_t last, int16_t span, uint8_t flags);
  void write_text(std::string_view text, Font font, int16_t align, int16_t dx, int16_t dy);
  void write_tuplet_bracket(int16_t number);
  void write_wedge(int16_t span, bool decrescendo);
  void write_trill_line(int16_t span);
  void write_draw_objects(const NoteObject* o);
  [[gnu::noinline]] void write_other_draw_object(const DrawObject& d);
  [[noreturn, gnu::cold]] void fail_draw_object_count(const NoteObject* o) const;

  // Durational objects and staff signs.
  void write_durational(const NoteObject* o);  // the part rests and chords share
  void write_rest(const NoteObject* rest);
  void write_chord(const NoteObject* chord);
  void write_verses(const Syllable* first);  // a chord's syllables, one slot per verse
  void write_meter(int16_t numerator, int16_t denominator, bool alla_breve);
  void write_bar_line(BarLine kind);
  void write_key_signature(int16_t key);
  void write_clef(Clef clef);
  void write_note_object(const NoteObject* o);
  // The same for a note object that is neither a plain note nor a staff
  // sign of one byte (the voice's record has tried those).
  void write_other_note_object(const NoteObject* o);

  // The score file.
  void write_score_layout(const Score& score);
  // Layout `number` (from 1) with the part's name and short name, or with
  // all a layout of the score gives (names, sound, lines, percussion).
  void write_staff_layout(int16_t number, std::string_view name = {}, std::string_view abbreviation = {});
  void write_staff_layout(int16_t number, const StaffLayout& layout);
  void write_settings(const Score& score);
  void write_system(const System* s);
  void write_staff(const Staff* s);
  void write_voice(const Voice* v);

  const FontTable& fonts() const { return fonts_; }

 private:
  // The sink of a writer whose file is not open: it has no room, so the
  // first byte written to it fails.  Saves a test on every byte.
  class ClosedSink : public ByteSink {
   protected:
    void overflow(size_t) override;
    void write_through(const char*, size_t) override;
  };

  // A plain note (see NoteObjects.cpp) into a record with room for its
  // eight bytes, its drawing objects asking for their own; false, with
  // nothing written, for any other note object.
  bool put_plain_note(Record& r, const NoteObject* o);
  // The same for a clef, key signature or bar line, into room for its four
  // bytes.
  bool put_staff_sign(Record& r, const NoteObject* o);

  // The most bytes a text takes: head (8), position (two integers of five
  // bytes at most: 32767 takes five) and alignment (1), a font met before
  // (1), the text.  A font's first use is written apart.
  static constexpr size_t kTextRoom = 8 + 10 + 1 + 1 + kMaxStringLength + 3;
  // write_text into a record that has room for it, and write_draw_objects
  // for a count of 0 to 255 into one that has room for the count and the
  // bytes after the objects (DrawObjects.h), which it leaves room for: the
  // last four of a plain note.  A text that defines its font has room for
  // kTextRoom after the font's record, so that its text leaves more than
  // that.
  static constexpr size_t kAfterDrawObjects = 4;
  static_assert(kTextRoom - 1 - (kMaxStringLength + 3) >= kAfterDrawObjects,
                "a text after its font's record leaves room for the bytes after the objects");
  void put_text(Record& r, std::string_view text, Font font, int16_t align, int16_t dx, int16_t dy);
  // The count and the objects of a list, from its head `first`.
  void put_draw_objects(Record& r, uint8_t count, const DrawObject* first);

  // The most bytes a font takes (a font record with its name).
  static constexpr size_t kFontRoom = 64;
  // write_font into a record that has room for it.
  void put_font_record(Record& r, Font font);
  // The font record itself, for a font numbered already.
  static void put_font_fields(Record& r, Font font);
  // One of the head's fonts, which must get (or have) `number`: its record.
  void write_head_font(Font font, int16_t number);
  // The same for a font met before (one byte), inline; a font's first use is
  // written by write_font, after which `room` bytes are reserved again.
  BREVANE_INLINE void put_font(Record& r, Font font, size_t room) {
    if (fonts_.number(font) > 0) {
      r.byte(narrow_to_byte(fonts_.number(font), "font number"));
      return;
    }
    r.suspend();
    write_font(font);
    r.resume(room);
  }
  static BREVANE_INLINE void put_meter(Record& r, int16_t numerator, int16_t denominator, bool alla_breve) {
    r.byte(narrow_to_byte(numerator, "meter numerator"));
    // The denominator as the number of halvings down to 1, plus one: the
    // width of its binary form (1 for a denominator of 1 or less).
    const unsigned d = denominator > 1 ? static_cast<uint16_t>(denominator) : 1u;
    int code = std::bit_width(d);
    if (alla_breve) code += 128;
    r.byte(static_cast<uint8_t>(code));  // at most 15 + 128
  }

  // The staff layouts named so far: a bit per layout index.  The head must
  // hold every layout a staff takes.
  struct LayoutSet {
    uint64_t bits[4] = {};
    bool has(uint8_t i) const { return (bits[i / 64] >> (i % 64)) & 1; }
    void add(uint8_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
    int highest() const;  // -1 when empty
  };
  // The layouts taken by the staves of `score`, before its head is written.
  void note_layouts(const Score& score);
  // The highest layout index a staff written or noted so far takes; -1 when
  // none has.
  int highest_layout_taken() const;
  // Gives a failure at `node`, a staff or note object of the system being
  // written, the place in the input the reader noted for it, if any.
  void place(ConversionError& e, const void* node) const;

  FontTable fonts_;
  ClosedSink closed_;
  ByteSink* out_ = &closed_;
  LayoutSet layouts_noted_;   // by every staff noted before the head (note_layouts)
  // For each layout index, the number of the last system (from 1, in the
  // order written) a staff of which took it; 0 while none has.  Two staves
  // of one system must not take the same layout (a reader puts one over the
  // other).  The layouts with a number are those the staves written so far
  // take.
  uint32_t layout_system_[256] = {};
  uint32_t system_number_ = 0;  // of the system being written
  const System* system_ = nullptr;  // the system being written
};

}  // namespace brevane
