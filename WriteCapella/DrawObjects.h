// The drawing objects' parts on the path of every note: the head of every
// drawing-object record, a text and a note's list of drawing objects, into
// a record of the caller's (NoteObjects.cpp writes a plain note's objects
// through the voice's record).  The rest is in DrawObjects.cpp.
#pragma once

#include "WriteCapella.h"

namespace brevane {

inline constexpr uint16_t kDrawObjectWord = 57344;  // 0xE000

// The eight bytes every drawing-object record begins with: its kind, three
// bytes 0, 62, the integer 0 and the head word.
BREVANE_INLINE void draw_object_head(Record& r, DrawObjectKind kind, uint16_t word) {
  r.eight_bytes(uint64_t{number_of(kind)} | uint64_t{62} << 32 | uint64_t{word} << 48);
}

BREVANE_INLINE void ScoreWriter::put_text(Record& r, std::string_view text, Font font, int16_t align, int16_t dx,
                                          int16_t dy) {
  draw_object_head(r, DrawObjectKind::SimpleText, kDrawObjectWord);
  // Most texts sit near their note, in a font met before, and are short:
  // their position, alignment, font number and length are a byte each.
  // The bytes are stored ahead of the pointer as their tests pass (the
  // position's two, then the alignment and the font), and the pointer
  // moves over the five with the length; the rest take the value
  // encodings one by one, over what was stored ahead.
  const int16_t font_number = fonts_.number(font);
  const size_t size = text.size();
  if (is_one_byte_integer(dx) && is_one_byte_integer(dy)) [[likely]] {
    r.byte_ahead(0, static_cast<uint8_t>(dx));
    r.byte_ahead(1, static_cast<uint8_t>(dy));
    if (static_cast<uint16_t>(align) <= 255 && font_number > 0) [[likely]] {
      r.byte_ahead(2, static_cast<uint8_t>(align));
      r.byte_ahead(3, static_cast<uint8_t>(font_number));
      // A text of one or two bytes (most chord names) apart, so that its
      // length is tested once.
      if (size - 1 < 2) [[likely]] {
        r.byte_ahead(4, static_cast<uint8_t>(size));
        r.skip(5);
        r.raw(text);
        return;
      }
      if (size < 254) {
        r.byte_ahead(4, static_cast<uint8_t>(size));
        r.skip(5);
        r.raw(text);
        return;
      }
    }
  }
  r.point(dx, dy, "text position");
  r.byte(narrow_to_byte(align, "text alignment"));
  put_font(r, font, kTextRoom);
  r.string(text);
}

BREVANE_INLINE void ScoreWriter::put_draw_objects(Record& r, uint8_t count, const DrawObject* first) {
  r.byte(count);
  // The texts, most of the objects, go through the record, with room for
  // one and the four bytes after the objects asked before each; the other
  // kinds write their own.
  for (const DrawObject* d = first; d != nullptr; d = d->next) {
    if (d->kind == DrawObjectKind::SimpleText) [[likely]] {
      r.make_room<kTextRoom + kAfterDrawObjects>();
      put_text(r, d->text, d->font, d->align, d->dx, d->dy);
      continue;
    }
    r.suspend();
    write_other_draw_object(*d);
    r.resume(kTextRoom + kAfterDrawObjects);
  }
}

}  // namespace brevane
