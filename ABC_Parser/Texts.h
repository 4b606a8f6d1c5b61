// The texts of the extended reading: a tune's title block on its first rest
// or chord that is no grace note (reference number, title, subtitles,
// composer and lyricist, the order of its parts, its information fields and
// its tempo, each a row of its own), the texts of its body (part labels,
// section titles) on their next note, its words below its last system,
// annotations where their prefix puts them, and the rows that every note's
// texts are stacked in; for a file of one tune, its title, subtitle,
// composer and lyricist as the page's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../ScoreData/ScoreData.h"
#include "InputText.h"

namespace brevane {

// The text of a Q field's value ("\"Allegro\" 1/4=120" gives
// "Allegro 1/4 = 120"), and the text of a field's value ("C: Someone" gives
// "Someone" from " Someone"), as the input has them.
std::string tempo_text(std::string_view value);
std::string field_text(std::string_view value);

// Where the texts of a note stand, in the score's units (1/32 of a staff
// space; the score's staff space is 1.8 mm, a point 6.27 units).  A text's
// row runs from its font's size above its baseline (dy) to a quarter of it
// below; two texts of one note share a row where their rows overlap.
namespace text_rows {

struct Row {
  int top = 0;     // the higher edge (y grows downwards)
  int bottom = 0;  // the lower edge
};

// The size of `font` in units, rounded up.
constexpr int em(Font font) {
  const long size = known_font(font) ? kFontSizes[number_of(font)] : 12000;
  return static_cast<int>((size * 62716 + 9999999) / 10000000);
}
Row row_of(const DrawObject& text);
bool share_row(const DrawObject& a, const DrawObject& b);

// The room left between two rows.
inline constexpr int kGap = 8;
// The widest a row of the title block, of the words or of a body text may
// be: 2700 units (152 mm), as wide as the page's staves are.
inline constexpr int kLineWidth = 2700;
// About how wide `chars` characters of `font` are: half its size each, a
// little more in bold.
constexpr int width_of(int chars, Font font) { return chars * em(font) * (is_bold(font) ? 55 : 50) / 100; }

}  // namespace text_rows

// `text` in lines of at most text_rows::kLineWidth in `font`, broken at
// blanks (a word longer than a line at its width); `utf8`: the text is
// UTF-8, whose characters may take several bytes.  The lines are parts of
// `text`, without the blanks they were broken at.
std::vector<std::string_view> wrap_text(std::string_view text, Font font, bool utf8);

struct TuneVoice;
class TuneVoiceList;

// How a text of the score is placed: font, alignment, offset from its note
// (its preferred baseline), the row it is stacked in and its rank there
// (from the staff out).
struct TextPlacing {
  Font font = Font::Times10;
  int16_t align = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  TextPlace place = TextPlace::Above;
  uint8_t rank = 0;
};

class TextReading {
 public:
  // `titles_on_page`: the input is a score's one tune, whose title,
  // subtitles, composer and lyricist are the page's texts only (and whose
  // reference number is in the score's name).
  TextReading(ScoreData& score, const TextCode& text_code, bool titles_on_page = false)
      : score_(score), text_code_(text_code), titles_on_page_(titles_on_page) {}

  // A tune's texts are its own.
  void tune_started();
  // A field of the tune (`value` after its colon): `in_body` after the
  // tune's K: field (or its first music line), `music_begun` once its
  // first music line has begun; an inline field is one of its body.
  void field(char letter, std::string_view value, bool in_body, bool music_begun, bool inline_field);
  // A line that continues the field line before it.
  void continuation_line(std::string_view line);
  // An annotation just made: its prefix puts it above, below, left or right
  // of its note, or at an offset; without one it is a chord symbol.
  void annotation(DrawObject& text);
  // A rest or chord appended, before it takes the pending objects: the texts
  // waiting for the tune's first note that is no grace note (the title
  // block), or for the next such note (the body's), join them.  Out of
  // line: few notes find texts waiting.
  [[gnu::noinline]] void note_appended(const NoteObject& note);
  bool waits_for_note() const { return waits_for_note_; }
  // At the tune's end: the title block of a tune whose notes are all grace
  // notes goes on its first, and body texts after its last note on that
  // one (a tune without a note has no place for them, and shows none); the
  // words go below the tune's last system; then every note's texts are
  // stacked in rows of their own, `notes` holding every note of the tune
  // (of its voices, not of their overlays) that holds two texts or more,
  // and perhaps notes that hold fewer (which stay as they are).
  void tune_ended(TuneVoiceList& voices);
  void put_words(TuneVoiceList& voices);
  void lay_out(const std::vector<NoteObject*>& notes);
  // The page's texts, where the file holds one tune.
  void file_ended();

  // The texts of one note in rows: above the staff from the staff up, by
  // rank; beside the note and below the staff from the staff's middle down;
  // a text at an offset of its own stays there unless a row is taken.
  void stack_rows(NoteObject& note);

 private:
  // An annotation "@x,y text", at an offset of its own: out of line, as
  // few are.
  [[gnu::noinline]] void offset_annotation(DrawObject& text);
  // A text waiting for its note.
  struct Waiting {
    std::string text;
    TextPlacing placing;
  };
  // The rows of `text` (from the input, wrapped to the line width) in
  // `to`, each placed as `like`; the field a continuation line goes on.
  void add_rows(std::vector<Waiting>& to, std::string_view text, const TextPlacing& like);
  // One row, and the rows of a text longer than a line (out of line: few
  // are).
  void add_row(std::vector<Waiting>& to, std::string_view line, const TextPlacing& like);
  [[gnu::noinline]] void add_wrapped_rows(std::vector<Waiting>& to, std::string_view text, const TextPlacing& like);
  // The fields' rarer parts, out of line, so that the common ones (the
  // reference number, titles, parts and information fields) take no room
  // for them: the first tune's title or subtitle, composer or lyricist (C
  // or A) for the page, the tempo's row of a Q field, and a W line's words.
  [[gnu::noinline]] void page_title(std::string_view value);
  [[gnu::noinline]] void page_person(char letter, std::string_view value);
  [[gnu::noinline]] void tempo_row(std::string_view value);
  [[gnu::noinline]] void words_line(std::string_view text);
  // `text` after `name` ("Parts: ", "Origin: "), made in a buffer kept from
  // field to field.
  std::string_view named(std::string_view name, std::string_view text);
  // A text on `note`, or (without one) among the pending objects, which
  // wait for the next note.
  DrawObject& new_text(NoteObject* note);
  void put_waiting(std::vector<Waiting>& texts);
  // The texts waiting for the note just appended join its objects.
  void put_on_note();
  void put_waiting_on(NoteObject& note, std::vector<Waiting>& texts);

  ScoreData& score_;
  const TextCode& text_code_;
  const bool titles_on_page_;
  int tunes_read_ = 0;
  PageTexts first_tune_texts_;
  int titles_ = 0;  // the tune's T lines so far
  std::vector<Waiting> block_;      // the title block, for the tune's first note that is no grace note
  bool block_waits_ = false;
  std::vector<Waiting> next_note_;  // body texts, for the next note that is no grace note
  bool waits_for_note_ = false;     // the title block waits, or body texts do
  // The words: one text per W line, `stanza` where a blank line came before.
  struct WordsLine {
    std::string text;
    bool stanza = false;
  };
  std::vector<WordsLine> words_;
  bool blank_words_ = false;
  // What a continuation line goes on: the texts of the field before it,
  // from this index of that list.
  std::vector<Waiting>* continued_ = nullptr;
  size_t continued_from_ = 0;
  bool continued_put_ = false;  // its rows have gone to their note
  // The field's text so far, as the input has it: where continued_in_row_,
  // its row at continued_from_ and then this (the blanks after it).
  std::string continued_text_;
  bool continued_in_row_ = false;
  TextPlacing continued_like_;
  std::string named_;           // named()'s buffer
  bool continues_words_ = false;
  std::vector<DrawObject*> above_, below_, offset_;  // stack_rows's lists, kept for their room
};

}  // namespace brevane
