// The whole score file: header, the fixed score layout and score
// settings blocks, every system with its staves, voices and note objects, and
// the tail.
#include <string>

#include "../ScoreData/Failure.h"
#include "WriteCapella.h"

namespace brevane {

namespace {

// Calls `write` for the first `count` nodes from the head along `next`.  The
// `next` of the last node is not read, and no `next` is tested for nil.
template <typename T, typename F>
void for_each_counted(const Queue<T>& q, F write) {
  const T* node = q.head;
  for (int16_t n = q.count; n > 0; --n) {
    write(node);
    if (n > 1) node = node->next;
  }
}

}  // namespace

void ScoreWriter::ClosedSink::overflow(size_t) { fail("the score file is not open"); }
void ScoreWriter::ClosedSink::write_through(const char*, size_t) { fail("the score file is not open"); }

void ScoreWriter::open(ByteSink& out) { out_ = &out; }

void ScoreWriter::close() {
  ByteSink* out = out_;
  out_ = &closed_;
  out->flush();
}

void ScoreWriter::write_score(const Score& score) {
  write_head();
  write_system_count(score.systems.count);
  for_each_counted(score.systems, [this](const System* s) { write_system(s); });
  write_tail();
}

void ScoreWriter::write_head() {
  out_->write("cap3-v:a", 8);
  write_string("Brevane V0.1");
  write_string("");
  write_string("Generated with Brevane Converter");
  write_unsigned(75);
  write_unsigned(16);
  write_byte(1);
  write_score_layout();

  // Score settings.
  static constexpr char kSettings[] = {49, 29, '\x94', 55, 0, 0, 0, 0, 2, 0, 1, 0, 16};
  out_->write(kSettings, sizeof kSettings);
  write_bool(false);
  write_byte(0);
  write_byte(2);
  write_byte(7);
  write_font(Font::Times10);
  write_unsigned(1);
  for (int i = 0; i < 4; ++i) write_unsigned(2000);
}

void ScoreWriter::write_system_count(int16_t count) { write_unsigned(count); }

void ScoreWriter::write_tail() {
  write_word(0);
  write_word(0);
}

void ScoreWriter::write_score_layout() {
  write_integer(120);
  write_integer(180);
  write_integer(4);
  write_integer(0);
  write_byte(1);
  write_byte(0);
  write_byte(2);
  write_bool(false);
  write_integer(3);
  write_font(Font::Times12);
  write_unsigned(3);
  for (int16_t n = 1; n <= 3; ++n) write_staff_layout(n);
  write_unsigned(0);
}

void ScoreWriter::write_staff_layout(int16_t number) {
  write_byte(1);
  write_byte(2);
  write_bool(false);
  write_integer(4);
  write_integer(6);
  write_integer(0);
  write_byte(3);
  write_byte(7);
  write_byte(88);
  write_byte(0);
  write_integer(0);
  write_integer(80);
  write_integer(0);
  write_string("Stave " + std::to_string(number));
  for (int i = 0; i < 4; ++i) write_string("");
}

void ScoreWriter::place(ConversionError& e, const void* node) const {
  if (e.has_position() || system_ == nullptr) return;
  if (const SourcePlace* p = system_->place_of(node)) e.set_position(p->line, p->column);
}

void ScoreWriter::write_system(const System* s) {
  system_ = s;
  {
    Record r(*out_, 16);
    r.byte(83);  // 'S'
    r.integer(0);
    r.boolean(false);
    r.byte(255);
    r.byte(narrow_to_byte(s->beam_mode, "beaming mode of a system"));
    r.uinteger(s->tempo, "tempo");
    r.byte(0);
    r.byte(0);
    r.byte(18);
    r.uinteger(s->staves.count);
  }
  for_each_counted(s->staves, [this](const Staff* t) { write_staff(t); });
}

void ScoreWriter::write_staff(const Staff* s) {
  try {
    Record r(*out_, 16);
    r.byte(86);  // 'V'
    put_meter(r, s->meter_numerator, s->meter_denominator, s->alla_breve);
    r.byte(0);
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

void ScoreWriter::write_voice(const Voice* v) {
  {
    Record r(*out_, 8);
    r.byte(67);  // 'C'
    r.byte(10);
    r.byte(1);
    put_font(r, Font::Times12, 8);
    r.byte(0);
    r.byte(0);
    r.uinteger(v->note_objects.count);
  }
  for_each_counted(v->note_objects, [this](const NoteObject* o) { write_note_object(o); });
}

}  // namespace brevane
