// The extended reading (/X): the layer over the plain reading that hears its
// events (ReadingEvents.h) and hands each to the room whose rule it is:
// voices and systems (Voices.h), texts (Texts.h), marks (Marks.h), endings
// (Endings.h), rests (Rests.h), lyrics (Lyrics.h) and clefs (Clefs.h).
#pragma once

#include <string_view>
#include <vector>

#include "Endings.h"
#include "Lyrics.h"
#include "Marks.h"
#include "ReadingEvents.h"
#include "Rests.h"
#include "Texts.h"
#include "Voices.h"

namespace brevane {

class ExtendedReading final : public ReadingEvents {
 public:
  explicit ExtendedReading(const ReaderParts& parts)
      : r_(parts),
        voices_(parts),
        texts_(parts.score, parts.text_code, parts.options.one_tune_score),
        marks_(parts.score),
        endings_(parts.score),
        rests_(parts),
        lyrics_(parts.score, parts.warnings, parts.text_code) {}

  void tune_started() override;
  void tune_ended() override;
  void file_ended() override;
  void file_header_line(std::string_view line) override;
  void comment_line(std::string_view line) override;
  void line_between_tunes(std::string_view line) override;
  void field(char letter, std::string_view value, bool inline_field) override;
  // In the body of a tune (after its K: field) fields take no continuation
  // lines: what follows them is music.
  bool continuation_lines_are_music() const override { return !voices_.in_header(); }
  void continuation_line(std::string_view line) override {
    texts_.continuation_line(line);
    listen_for_notes();
  }
  void music_line() override;
  void decoration(std::string_view name) override { marks_.decoration(name); }
  void tie() override { marks_.tie(); }
  void bar_line() override {
    marks_.bar_line();
    waits_for_note_ = true;  // the note after the bar line
    voices_.bar_line();
  }
  void ending(DrawObject& ending, std::string_view numbers) override { endings_.ending(ending, numbers); }
  void text_ending() override { endings_.text_ending(); }
  void annotation(DrawObject& text) override {
    if (!endings_.label(text)) texts_.annotation(text);
    marks_.text_made(r_.score.pending_draw_objects());
  }
  void sign() override { marks_.text_made(r_.score.pending_draw_objects()); }
  bool element() override {
    if (voices_.element() || rests_.element() || marks_.element(r_.cursor)) return true;
    if (!marks_.grace_slash(r_.cursor, r_.carried.in_grace_group)) return false;
    waits_for_note_ = true;  // the grace notes it slashes
    return true;
  }
  void note_appended(NoteObject& note) override {
    // Most often only the marks wait, for the note after a bar line.
    if (texts_.waits_for_note() || !marks_.waits_for_note_after_bar_only()) [[unlikely]]
      return note_appended_to_rooms(note);
    waits_for_note_ = false;
    marks_.note_after_bar(note);
  }

 private:
  // The reading tells the notes appended while a room waits for one: the
  // texts for their note, the marks for the note after a bar line or the
  // grace notes of a slashed group.
  void listen_for_notes() { waits_for_note_ = texts_.waits_for_note() || marks_.waits_for_note(); }
  // A note that the texts wait for, or a grace note the marks slash.
  [[gnu::noinline]] void note_appended_to_rooms(NoteObject& note);
  // A field of the texts room, an I: field and a w: line.
  [[gnu::noinline]] void text_field(char letter, std::string_view value, bool inline_field);
  [[gnu::noinline]] void instruction_field(std::string_view value, bool inline_field);
  [[gnu::noinline]] void lyrics_field(std::string_view value);
  // "%%newpage" in a tune: the page breaks after the system before it.
  void new_page();

  ReaderParts r_;
  VoiceReading voices_;
  TextReading texts_;
  MarkReading marks_;
  EndingReading endings_;
  RestReading rests_;
  LyricReading lyrics_;
  int systems_before_tune_ = 0;  // the score's systems when the tune began
  std::vector<NoteObject*> crowded_;  // the tune's notes with two texts or more, perhaps among others
  std::vector<NoteObject*> texts_joined_;  // the notes given the texts room's texts beside others
};

}  // namespace brevane
