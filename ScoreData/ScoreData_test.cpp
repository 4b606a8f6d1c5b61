#include "ScoreData/ScoreData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane {
namespace {

// Takes the texts on each rest of every system handed on, one string per
// system ("a,b|c" for two rests).
class TextsPerSystem : public SystemConsumer {
 public:
  void take(const System& system) override {
    std::string s;
    bool first = true;
    for (const NoteObject* o = system.staves.head->voices.head->note_objects.head; o != nullptr; o = o->next) {
      if (o->kind != NoteObjectKind::Rest) continue;
      if (!first) s += '|';
      first = false;
      for (const DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
        s += d->text + (d->next != nullptr ? "," : "");
    }
    systems.push_back(s);
  }
  std::vector<std::string> systems;
};

TEST(ScoreData, NoteObjectOnEmptyTreeCreatesEveryParent) {
  ScoreData s;
  s.add_rest(64);
  ASSERT_EQ(s.tree().systems.count, 1);
  ASSERT_EQ(s.current_system()->staves.count, 1);
  EXPECT_EQ(s.current_staff()->top_distance, 0);
  ASSERT_EQ(s.current_staff()->voices.count, 1);
  ASSERT_EQ(s.current_voice()->note_objects.count, 1);
  EXPECT_EQ(s.current_voice()->note_objects.head, s.last_note_object());
  EXPECT_EQ(s.last_note_object()->kind, NoteObjectKind::Rest);
  EXPECT_EQ(s.last_note_object()->rest_length, 64);
  EXPECT_FALSE(s.last_note_object()->is_grace);
  EXPECT_EQ(s.current_system()->tempo, 120);
  EXPECT_EQ(s.current_system()->beam_mode, 2);
}

TEST(ScoreData, NewSystemForgetsStaffAndVoiceButNotLastNote) {
  ScoreData s;
  s.add_key_signature(9);
  NoteObject* last = s.last_note_object();
  s.add_system();
  EXPECT_EQ(s.current_staff(), nullptr);
  EXPECT_EQ(s.current_voice(), nullptr);
  EXPECT_EQ(s.last_note_object(), last);
  EXPECT_EQ(s.tree().systems.count, 2);
  EXPECT_EQ(s.tree().systems.head->next, s.current_system());
}

TEST(ScoreData, StaffAddedAfterSystemReceivesTheVoice) {
  ScoreData s;
  s.add_system();
  s.add_staff(12);
  s.add_clef(Clef::Treble);
  EXPECT_EQ(s.current_system()->staves.count, 1);
  EXPECT_EQ(s.current_staff()->top_distance, 12);
  EXPECT_EQ(s.current_staff()->voices.count, 1);
}

TEST(ScoreData, SignsStoreTheirFields) {
  ScoreData s;
  s.add_bar_line(BarLine::RepeatEnd);
  EXPECT_EQ(s.last_note_object()->kind, NoteObjectKind::BarLine);
  EXPECT_EQ(s.last_note_object()->bar_line, BarLine::RepeatEnd);
  s.add_meter(6, 8, false);
  EXPECT_EQ(s.last_note_object()->kind, NoteObjectKind::Meter);
  EXPECT_EQ(s.last_note_object()->meter_numerator, 6);
  EXPECT_EQ(s.last_note_object()->meter_denominator, 8);
  s.add_clef(Clef::Bass);
  EXPECT_EQ(s.last_note_object()->clef, clef_code(Clef::Bass));
  EXPECT_EQ(s.current_voice()->note_objects.count, 3);
}

TEST(ScoreData, ChordTakesACopyOfTheArray) {
  ScoreData s;
  ChordNotes a;
  a.count = 3;
  for (int i = 0; i < 8; ++i) {
    a.pitch[i] = static_cast<uint8_t>(i + 1);
    a.alteration[i] = static_cast<uint8_t>(16 + i);
  }
  s.add_chord(a, 96, true);
  a.pitch[0] = 99;
  const NoteObject& c = *s.last_note_object();
  EXPECT_EQ(c.kind, NoteObjectKind::Chord);
  EXPECT_EQ(c.notes.count, 3);
  EXPECT_EQ(c.notes.pitch[0], 1);
  EXPECT_EQ(c.notes.pitch[7], 8);
  EXPECT_EQ(c.notes.alteration[7], 23);
  EXPECT_EQ(c.length, 96);
  EXPECT_TRUE(c.is_grace);
  EXPECT_EQ(c.beam_mode, 0);
  EXPECT_EQ(c.articulation, 0);
  EXPECT_EQ(c.gracings, 0u);
}

TEST(ScoreData, PendingDrawObjectsGoToTheNextNoteAndReplaceItsList) {
  ScoreData s;
  s.add_bar_line(BarLine::Single);
  NoteObject* bar = s.last_note_object();
  DrawObject* first = &s.add_draw_object(DrawObjectKind::Slur);
  DrawObject* second = &s.add_draw_object(DrawObjectKind::RepeatEnding);
  EXPECT_EQ(bar->draw_objects.count, 0);  // a bar gets nothing by itself
  s.add_rest(32);
  s.attach_pending_draw_objects(s.last_note_object());
  NoteObject* rest = s.last_note_object();
  EXPECT_EQ(rest->draw_objects.count, 2);
  EXPECT_EQ(rest->draw_objects.head, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(rest->draw_objects.tail, second);
  EXPECT_EQ(s.pending_draw_objects().count, 0);
  EXPECT_EQ(s.pending_draw_objects().head, nullptr);

  // Nothing pending: the list stays.
  s.attach_pending_draw_objects(rest);
  EXPECT_EQ(rest->draw_objects.count, 2);

  // Something new pending: it replaces the list, not merged.
  DrawObject* third = &s.add_draw_object(DrawObjectKind::TupletBracket);
  s.attach_pending_draw_objects(rest);
  EXPECT_EQ(rest->draw_objects.count, 1);
  EXPECT_EQ(rest->draw_objects.head, third);
}

// Drawing objects that wait for a note while systems go to the consumer keep
// their nodes: none is copied at a new system, however many there are.
TEST(ScoreData, WaitingDrawingObjectsStayInPlaceWhileSystemsAreHandedOn) {
  TextsPerSystem consumer;
  ScoreData s(consumer);
  s.add_clef(Clef::Treble);
  s.add_draw_object(DrawObjectKind::Slur);  // two that do not wait, made first
  s.add_draw_object(DrawObjectKind::Slur);
  s.add_rest(64);
  s.attach_pending_draw_objects(s.last_note_object());
  std::vector<const DrawObject*> waiting;
  for (const char* t : {"a", "b", "c"}) {
    DrawObject& d = s.add_draw_object(DrawObjectKind::SimpleText);
    d.text = t;
    waiting.push_back(&d);
  }
  for (int i = 0; i < 1000; ++i) {  // systems without a rest or chord
    s.add_system();
    s.add_clef(Clef::Treble);
  }
  ASSERT_EQ(s.pending_draw_objects().count, 3);
  EXPECT_EQ(s.pending_draw_objects().head, waiting[0]);
  EXPECT_EQ(s.pending_draw_objects().head->next, waiting[1]);
  EXPECT_EQ(s.pending_draw_objects().tail, waiting[2]);
  s.add_rest(64);
  s.attach_pending_draw_objects(s.last_note_object());
  EXPECT_EQ(s.last_note_object()->draw_objects.head, waiting[0]);
  s.finish();
  ASSERT_EQ(consumer.systems.size(), 1001u);
  EXPECT_EQ(consumer.systems.back(), "a,b,c");
  EXPECT_EQ(s.draw_object_count(), 5u);
}

// A system that ends with drawing objects waiting, after its notes received
// others, hands them to the next system's first rest; the tree's memory
// stays that of one system.
TEST(ScoreData, DrawingObjectsWaitingAtEverySystemEndReachTheNextSystem) {
  TextsPerSystem consumer;
  ScoreData s(consumer);
  size_t bytes_at_ten = 0, bytes_at_last = 0;
  for (int i = 0; i < 2000; ++i) {
    s.add_system();
    s.add_rest(64);
    s.attach_pending_draw_objects(s.last_note_object());
    for (int k = 0; k < 3; ++k) {
      s.add_draw_object(DrawObjectKind::SimpleText).text = std::to_string(10000 + i) + std::string(40, 'x');
    }
    s.add_rest(64);
    s.attach_pending_draw_objects(s.last_note_object());
    s.add_draw_object(DrawObjectKind::SimpleText).text = "w" + std::to_string(10000 + i);
    if (i == 10) bytes_at_ten = s.tree_bytes();
    if (i == 1999) bytes_at_last = s.tree_bytes();
  }
  s.finish();
  ASSERT_EQ(consumer.systems.size(), 2000u);
  const std::string x(40, 'x');  // texts too long to sit inside their node
  EXPECT_EQ(consumer.systems[0], "|10000" + x + ",10000" + x + ",10000" + x);
  EXPECT_EQ(consumer.systems[1500].substr(0, 7), "w11499|");
  EXPECT_EQ(s.pending_draw_objects().count, 1);
  EXPECT_EQ(s.draw_object_count(), 2000u * 4);
  EXPECT_EQ(bytes_at_last, bytes_at_ten);
}

TEST(ScoreData, The32768thNodeOfOneListAborts) {
  ScoreData s;
  for (int i = 0; i < 32767; ++i) s.add_system();
  EXPECT_EQ(s.tree().systems.count, 32767);
  try {
    s.add_system();
    FAIL() << "no failure";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "more than 32767 systems in the score");
    EXPECT_FALSE(e.has_position());
  }
}

TEST(Failure, CheckedHelpersRaiseWithAReason) {
  EXPECT_EQ(checked_int16(32767), 32767);
  EXPECT_EQ(checked_int16(-32768), -32768);
  try {
    checked_int16(40000);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.reason(), "number 40000 does not fit in 16 bits");
  }
  EXPECT_THROW(checked_byte(256, "key"), ConversionError);
  EXPECT_THROW(checked_byte(-1, "key"), ConversionError);
  EXPECT_EQ(checked_byte(255, "key"), 255);
  EXPECT_EQ(checked_word(65535, "word"), 65535);
  EXPECT_THROW(checked_word(65536, "word"), ConversionError);
  EXPECT_THROW(checked_div(1, 0, "a meter"), ConversionError);
  EXPECT_EQ(checked_div(-7, 2, "x"), -3);  // truncates toward zero
  EXPECT_EQ(keep_low_byte(-7), 249);
}

}  // namespace
}  // namespace brevane
