// The font table (a font record at a font's first use in the file, a
// one-byte reference afterwards) and the drawing objects of a rest or chord:
// texts, slurs, repeat endings, tuplet brackets, wedges and trill lines.
#include <string>

#include "../ScoreData/Failure.h"
#include "DrawObjects.h"

namespace brevane {

namespace {

// The face and character set of each font; its size and weight are the
// score tree's (kFontSizes, is_bold).
struct FontProperties {
  std::string_view name;
  uint8_t character_set;
};

// Indexed by Font, First to LabelBold.
constexpr FontProperties kFonts[kFontCount] = {
    {"Times New Roman", 0},  // First
    {"Times New Roman", 0},  // Times8
    {"Times New Roman", 0},  // Times10
    {"Times New Roman", 0},  // Times12
    {"Arial", 0},            // Arial6
    {"Arial", 0},            // Arial8
    {"Arial", 0},            // Arial10
    {"Arial", 0},            // Arial12
    {"capella3", 2},         // MusicSymbols12
    {"Times New Roman", 0},  // Last
    {"Arial", 0},            // TitleBold
    {"Arial", 0},            // SubtitleBold
    {"Arial", 0},            // LabelBold
};

}  // namespace

void ScoreWriter::put_font_record(Record& r, Font font) {
  if (!known_font(font)) fail("cannot write font " + std::to_string(number_of(font)));
  if (const int16_t known = fonts_.number(font); known > 0) {
    r.byte(narrow_to_byte(known, "font number"));
    return;
  }
  fonts_.define(font);
  put_font_fields(r, font);
}

void ScoreWriter::put_font_fields(Record& r, Font font) {
  if (!known_font(font)) fail("cannot write font " + std::to_string(number_of(font)));
  const FontProperties& f = kFonts[number_of(font)];

  r.byte(0);  // a font record follows
  r.word(kFontSizes[number_of(font)]);
  for (int i = 0; i < 7; ++i) r.word(0);  // height high half; width, escapement, orientation
  r.word(is_bold(font) ? 700 : 400);  // weight
  r.word(0);
  r.word(0);  // italic, underline
  r.byte(0);  // strike-out
  r.byte(f.character_set);
  r.word(515);  // output precision 3, clip precision 2
  r.word(512);  // quality 0, pitch and family 2
  r.byte(0);
  r.string(f.name);  // at most 15 bytes
}

void ScoreWriter::write_font(Font font) {
  Record r(*out_, kFontRoom);
  put_font_record(r, font);
}

void ScoreWriter::write_slur(int16_t span) {
  const int32_t word = kDrawObjectWord + span;
  if (word > 65535) fail("slur over " + std::to_string(span) + " notes");
  Record r(*out_, 32);
  draw_object_head(r, DrawObjectKind::Slur, static_cast<uint16_t>(word));
  if (span < 3) {  // a flat curve
    r.point(20, -80);
    r.point(40, -95);
    r.point(-20, -95);
    r.point(0, -80);
  } else {  // a higher one
    r.point(32, -80);
    r.point(80, -120);
    r.point(-32, -120);
    r.point(0, -80);
  }
  r.byte(0);
  r.byte(0);
  r.byte(6);
  r.byte(0);
  r.byte(100);
}

void ScoreWriter::write_repeat_ending(int16_t number) { write_repeat_ending(number, number, 0, 1); }

void ScoreWriter::write_repeat_ending(int16_t first, int16_t last, int16_t span, uint8_t flags) {
  // The span: the notes after the first that the ending runs over, in the
  // low twelve bits of the head word.
  if (span < 0 || span > 4095) fail("repeat ending over " + std::to_string(span) + " notes");
  Record r(*out_, 32);
  draw_object_head(r, DrawObjectKind::RepeatEnding, static_cast<uint16_t>(kDrawObjectWord + span));
  r.integer(-50);
  r.integer(150);
  r.integer(-144);
  r.byte(0);
  r.byte(flags);
  // The first number mod 16 in the low half, the last in the high half;
  // truncating mod.
  const int32_t low = first % 16;
  const int32_t high = last % 16;
  if (low < 0) fail("repeat ending " + std::to_string(first) + " is negative");
  if (high < 0) fail("repeat ending " + std::to_string(last) + " is negative");
  r.byte(static_cast<uint8_t>(low + 16 * high));
}

void ScoreWriter::write_text(std::string_view text, Font font, int16_t align, int16_t dx, int16_t dy) {
  Record r(*out_, kTextRoom);
  put_text(r, text, font, align, dx, dy);
}

void ScoreWriter::write_tuplet_bracket(int16_t number) {
  const int32_t word = kDrawObjectWord + number - 1;
  if (word > 65535) fail("tuplet bracket over " + std::to_string(number) + " notes");
  Record r(*out_, 32);
  draw_object_head(r, DrawObjectKind::TupletBracket, static_cast<uint16_t>(word));
  r.point(-5, -150);
  r.point(0, -150);
  r.byte(0);
  r.byte(1);
  r.byte(0);
  r.byte(narrow_to_byte(number, "tuplet bracket number"));
}

namespace {

// The most notes a wedge or trill line spans: the head word holds them in
// its low twelve bits.
constexpr int16_t kMaxSpan = 4095;

// The head word of a wedge or trill line over `span` following notes (at
// least one: a reader drops a line that ends where it begins).
uint16_t span_word(int16_t span, const char* what) {
  if (span < 1 || span > kMaxSpan) fail(std::string(what) + " over " + std::to_string(span) + " notes");
  return static_cast<uint16_t>(kDrawObjectWord + span);
}

// How far a wedge or trill line reaches to the right: two staff spaces per
// note spanned, as far as a compact integer goes.  Readers find its end by
// the span; the notation program draws it so.
int16_t span_width(int16_t span) { return static_cast<int16_t>(span < 500 ? 64 * span : 32000); }

}  // namespace

void ScoreWriter::write_wedge(int16_t span, bool decrescendo) {
  const uint16_t word = span_word(span, "wedge");
  Record r(*out_, 32);
  draw_object_head(r, DrawObjectKind::Wedge, word);
  // Below the staff: from the note to the end, a line of width 1, opening
  // to a height of 24 (three quarters of a staff space).
  r.point(0, 200);
  r.point(span_width(span), 200);
  r.byte(0);  // colour
  r.byte(1);
  r.byte(static_cast<uint8_t>(24 + (decrescendo ? 0x80 : 0)));
}

void ScoreWriter::write_trill_line(int16_t span) {
  const uint16_t word = span_word(span, "trill line");
  Record r(*out_, 32);
  draw_object_head(r, DrawObjectKind::Trill, word);
  // Above the staff, from the note to the end, with the "tr" sign.
  r.integer(0);
  r.integer(span_width(span));
  r.integer(-100);
  r.byte(0);  // colour
  r.byte(1);
}

void ScoreWriter::write_draw_objects(const NoteObject* o) {
  if (o->draw_objects.count < 0) fail_negative(o->draw_objects.count, "number of drawing objects");
  if (o->draw_objects.count > 255) fail_draw_object_count(o);
  Record r(*out_, kTextRoom);
  put_draw_objects(r, static_cast<uint8_t>(o->draw_objects.count), o->draw_objects.head);  // 0 to 255, as tested
}

void ScoreWriter::fail_draw_object_count(const NoteObject* o) const {
  ConversionError e("more than 255 drawing objects on one note");
  place(e, o);
  throw e;
}

// The drawing objects other than texts, out of the common path.
void ScoreWriter::write_other_draw_object(const DrawObject& d) {
  switch (d.kind) {
    case DrawObjectKind::Slur:
      write_slur(d.slur_span);
      return;
    case DrawObjectKind::RepeatEnding:
      write_repeat_ending(d.ending_number, d.ending_last != 0 ? d.ending_last : d.ending_number, d.slur_span,
                          d.ending_flags);
      return;
    case DrawObjectKind::TupletBracket:
      try {
        write_tuplet_bracket(d.tuplet_number);
      } catch (ConversionError& e) {
        place(e, &d);
        throw;
      }
      return;
    case DrawObjectKind::Wedge:  // the extended reading's
      write_wedge(d.slur_span, d.decrescendo);
      return;
    case DrawObjectKind::Trill:  // the extended reading's
      write_trill_line(d.slur_span);
      return;
    default:
      fail("cannot write a drawing object of kind " + std::to_string(number_of(d.kind)));
  }
}

}  // namespace brevane
