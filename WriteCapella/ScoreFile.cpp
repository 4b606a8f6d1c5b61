// The whole score file: header, the score layout block (its staff layouts
// and brackets) and the score settings block (the page's texts), every
// system with its staves (their voices and note objects: NoteObjects.cpp),
// and the tail.
#include <bit>
#include <string>
#include <vector>

#include "../ScoreData/Failure.h"
#include "WriteCapella.h"

namespace brevane {

void ScoreWriter::ClosedSink::overflow(size_t) { fail("the score file is not open"); }
void ScoreWriter::ClosedSink::write_through(const char*, size_t) { fail("the score file is not open"); }

void ScoreWriter::open(ByteSink& out) { out_ = &out; }

void ScoreWriter::close() {
  ByteSink* out = out_;
  out_ = &closed_;
  out->flush();
}

void ScoreWriter::write_score(const Score& score) {
  note_layouts(score);
  write_head(score);
  write_system_count(score.systems.count);
  for_each_counted(score.systems, [this](const System* s) { write_system(s); });
  write_tail();
}

int ScoreWriter::LayoutSet::highest() const {
  for (int w = 3; w >= 0; --w)
    if (bits[w] != 0) return 64 * w + std::bit_width(bits[w]) - 1;
  return -1;
}

void ScoreWriter::note_layouts(const Score& score) {
  for_each_counted(score.systems, [this](const System* s) {
    for_each_counted(s->staves, [this](const Staff* t) { layouts_noted_.add(t->layout); });
  });
}

int ScoreWriter::highest_layout_taken() const {
  const int noted = layouts_noted_.highest();
  for (int i = 255; i > noted; --i)
    if (layout_system_[i] != 0) return i;
  return noted;
}

namespace {

// The staff layouts of a score: three plain ones unless the score has its own.
int16_t layout_count(const Score& score) {
  return score.staff_layouts.empty() ? 3 : checked_int16(score.staff_layouts.size(), "number of staff layouts");
}

}  // namespace

void ScoreWriter::write_head(const Score& score) {
  // A reader crashes on a staff whose layout the head does not hold, and on
  // a bracket beyond the layouts: such a score is never written.
  const int16_t layouts = layout_count(score);
  checked_int16(score.brackets.size(), "number of brackets");
  if (const int taken = highest_layout_taken(); taken >= layouts)
    fail("a staff takes staff layout " + std::to_string(taken) + " of a score with " + std::to_string(layouts) +
         " staff layouts");
  for (const StaffBracket& b : score.brackets)
    if (b.from < 0 || b.to < b.from || b.to >= layouts)
      fail("bracket over staff layouts " + std::to_string(b.from) + " to " + std::to_string(b.to) +
           " of a score with " + std::to_string(layouts) + " staff layouts");

  out_->write("cap3-v:a", 8);
  write_string("Brevane V0.1");
  write_string("");
  write_string("Generated with Brevane Converter");
  write_unsigned(75);
  write_unsigned(16);
  write_byte(1);
  write_score_layout(score);
  write_settings(score);
}

void ScoreWriter::number_head_fonts() {
  if (fonts_.count() != 0) fail("the head's fonts are numbered after other fonts");
  fonts_.define(Font::Times12);
  fonts_.define(Font::Times10);
}

void ScoreWriter::write_head_font(Font font, int16_t number) {
  // The head's fonts are the file's first two: always records, whether the
  // head comes first or its fonts were numbered before the systems.
  const int16_t known = fonts_.number(font);
  if ((known > 0 ? known : fonts_.define(font)) != number) fail("the head's fonts are numbered after other fonts");
  Record r(*out_, kFontRoom);
  put_font_fields(r, font);
}

void ScoreWriter::write_system_count(int16_t count) { write_unsigned(count); }

void ScoreWriter::write_tail() {
  write_word(0);
  write_word(0);
}

void ScoreWriter::write_score_layout(const Score& score) {
  write_integer(120);
  write_integer(180);
  write_integer(4);
  write_integer(0);
  write_byte(1);
  write_byte(0);
  write_byte(2);
  write_bool(false);
  write_integer(3);
  write_head_font(Font::Times12, 1);
  const std::vector<StaffLayout>& layouts = score.staff_layouts;
  const int16_t count = layout_count(score);
  write_unsigned(count);
  for (int16_t n = 1; n <= count; ++n) {
    if (layouts.empty()) {
      write_staff_layout(n);
    } else {
      write_staff_layout(n, layouts[static_cast<size_t>(n - 1)]);
    }
  }
  write_unsigned(checked_int16(score.brackets.size(), "number of brackets"));
  for (const StaffBracket& b : score.brackets) {
    write_integer(b.from);
    write_integer(b.to);
    write_byte(b.brace ? 1 : 0);
  }
}

void ScoreWriter::write_staff_layout(int16_t number, std::string_view name, std::string_view abbreviation) {
  StaffLayout layout;
  layout.name = name;
  layout.abbreviation = abbreviation;
  write_staff_layout(number, layout);
}

void ScoreWriter::write_staff_layout(int16_t number, const StaffLayout& layout) {
  write_byte(1);
  // The staff's lines: 1 one line, 2 five lines (other counts need a table
  // of lines whose meaning is not known: they stay five).
  write_byte(layout.staff_lines == 1 ? 1 : 2);
  write_bool(false);
  write_integer(4);
  write_integer(6);
  write_integer(0);
  write_byte(3);
  write_byte(7);
  // The default clef (readers take the clef objects), and the percussion
  // byte: bit 1 plays the staff on the percussion channel.
  write_byte(layout.percussion ? 0x53 : 88);
  write_byte(layout.percussion ? 1 : 0);
  write_integer(layout.program);
  write_integer(80);
  write_integer(layout.transposition);
  write_string("Stave " + std::to_string(number));
  write_string(layout.name);
  write_string(layout.abbreviation);
  write_string("");
  write_string("");
}

void ScoreWriter::write_settings(const Score& score) {
  // Beam slopes; no extra bytes, no gallery objects and no gallery names.
  static constexpr char kBeams[] = {49, 29, '\x94', 55, 0, 0, 0};
  out_->write(kBeams, sizeof kBeams);

  // The background chord, whose drawing objects belong to the page: the
  // title, centred (alignment 1), with its second line (a subtitle) after
  // a line break, the composer on the right (2) and the lyricist on the
  // left (0), those the score has.
  const PageTexts& page = score.page;
  std::string title = page.title;
  if (!page.subtitle.empty()) {
    title += "\r\n";
    title += page.subtitle;
    if (title.size() > 255) title.resize(255);
  }
  struct PageText {
    const std::string& text;
    int16_t align;
    int16_t dy;
  } const texts[] = {{title, 1, 0}, {page.composer, 2, 40}, {page.lyricist, 0, 40}};
  int16_t count = 0;
  for (const PageText& t : texts) count += t.text.empty() ? 0 : 1;
  write_byte(0);
  write_byte(count > 0 ? 2 + 64 : 2);  // a quarter, with drawing objects where there are texts
  if (count > 0) {
    write_unsigned(count);
    for (const PageText& t : texts)
      if (!t.text.empty()) write_text(t.text, Font::Times12, t.align, 0, t.dy);
  }
  static constexpr char kChord[] = {0, 1, 0, 16};  // no chord flags; one note, pitch 0, no alteration
  out_->write(kChord, sizeof kChord);

  write_bool(false);
  write_byte(0);
  write_byte(2);
  write_byte(7);
  write_head_font(Font::Times10, 2);
  write_unsigned(1);
  for (int i = 0; i < 4; ++i) write_unsigned(2000);
}

void ScoreWriter::place(ConversionError& e, const void* node) const {
  if (e.has_position() || system_ == nullptr) return;
  if (const SourcePlace* p = system_->place_of(node)) e.set_position(p->line, p->column);
}

namespace {

// The most bytes the heads of a system and of a staff take, every value in
// its longest form (an integer of five bytes, a count of three): 'S', the
// bars added, three bytes, the tempo, three bytes and the count of staves;
// 'V', the meter, the layout, the distance above, three bytes and the count
// of voices.
constexpr size_t kSystemHeadRoom = 1 + 5 + 3 + 3 + 3 + 3;
constexpr size_t kStaffHeadRoom = 1 + 2 + 1 + 5 + 3 + 5;

// Out of line, as the writer's other failures are, so that the strings of
// its message take no room in the frame of the system's writing.
[[noreturn, gnu::cold, gnu::noinline]] void fail_layout_taken_twice(uint8_t layout) {
  fail("two staves of one system take staff layout " + std::to_string(layout));
}

}  // namespace

void ScoreWriter::write_system(const System* s) {
  system_ = s;
  {
    Record r(*out_, kSystemHeadRoom);
    r.byte(83);  // 'S'
    r.integer(s->added_bar_count);
    r.byte(s->bar_count_reset ? 1 : 0);
    r.byte(255);
    r.byte(narrow_to_byte(s->beam_mode, "beaming mode of a system"));
    r.uinteger(s->tempo, "tempo");
    r.byte(0);
    r.byte(0);
    r.byte(static_cast<uint8_t>(18 + 4 * s->page_break));  // justified, part names shown in full; 4: the page breaks after it
    r.uinteger(s->staves.count);
  }
  ++system_number_;
  for_each_counted(s->staves, [this](const Staff* t) { write_staff(t); });
}

void ScoreWriter::write_staff(const Staff* s) {
  const uint8_t layout = s->layout;
  if (layout_system_[layout] == system_number_) fail_layout_taken_twice(layout);
  layout_system_[layout] = system_number_;
  try {
    Record r(*out_, kStaffHeadRoom);
    r.byte(86);  // 'V'
    put_meter(r, s->meter_numerator, s->meter_denominator, s->alla_breve);
    r.byte(layout);
    r.integer(s->top_distance, "distance above a staff");
    r.integer(0);
    r.byte(0);
    r.byte(0);
    r.integer(s->voices.count);  // signed, unlike every other count
  } catch (ConversionError& e) {
    place(e, s);
    throw;
  }
  for_each_counted(s->voices, [this](const Voice* v) { write_voice(v); });
}

}  // namespace brevane
