// The texts of the extended reading: title blocks, body texts, words,
// annotations' places and every note's rows.
#include "Texts.h"

#include <algorithm>
#include <array>
#include <climits>

#include "../ScoreData/Inline.h"
#include "Voices.h"

namespace brevane {

std::string tempo_text(std::string_view value) {
  // Its words, in double quotes, and the beat with its number: "1/4 = 120".
  std::string words;
  std::string beat;
  for (size_t i = 0; i < value.size();) {
    if (value[i] == '"') {
      const size_t close = value.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? value.size() : close;
      if (!words.empty()) words += ' ';
      words.append(value.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (beat.empty() && value[i] >= '1' && value[i] <= '9') {
      size_t j = i;
      auto number = [&value, &j] {
        const size_t from = j;
        while (j < value.size() && value[j] >= '0' && value[j] <= '9') ++j;
        return value.substr(from, j - from);
      };
      const std::string_view first = number();
      if (j < value.size() && value[j] == '/') {
        ++j;
        const std::string_view denominator = number();
        while (j < value.size() && value[j] == ' ') ++j;
        if (j < value.size() && value[j] == '=') {
          ++j;
          while (j < value.size() && value[j] == ' ') ++j;
          const std::string_view per_minute = number();
          if (!denominator.empty() && !per_minute.empty())
            beat = std::string(first) + "/" + std::string(denominator) + " = " + std::string(per_minute);
        }
      } else {
        beat = "1/4 = " + std::string(first);  // a number alone counts quarter notes
      }
      i = j > i ? j : i + 1;
      continue;
    }
    ++i;
  }
  std::string text = words;
  if (!text.empty() && !beat.empty()) text += ' ';
  text += beat;
  return text;
}

std::string field_text(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return std::string(value);
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Without the blanks (and carriage returns) around it; a text's every field
// and row asks, most with nothing to take off.
BREVANE_INLINE std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The information fields, each with the name its text begins with.
const char* info_name(char letter) {
  switch (letter) {
    case 'O': return "Origin: ";
    case 'R': return "Rhythm: ";
    case 'S': return "Source: ";
    case 'B': return "Book: ";
    case 'D': return "Discography: ";
    case 'F': return "File: ";
    case 'G': return "Group: ";
    case 'H': return "History: ";
    case 'N': return "Notes: ";
    case 'Z': return "Transcription: ";
    default: return nullptr;
  }
}

// The placings of the texts.  The title block's rows are, from the top:
// reference number (small, at the left), title, subtitles, composer and
// lyricist (at the right), the order of the parts, the information fields
// and the tempo; below them the part label and the note's own texts.
constexpr TextPlacing kReference{Font::Times10, 0, -300, -150, TextPlace::Above, 11};
constexpr TextPlacing kTitle{Font::TitleBold, 1, 1100, -450, TextPlace::Above, 10};
constexpr TextPlacing kSubtitle{Font::SubtitleBold, 1, 1100, -350, TextPlace::Above, 9};
constexpr TextPlacing kComposer{Font::Arial10, 2, 2300, -300, TextPlace::Above, 8};
constexpr TextPlacing kParts{Font::Arial10, 0, -300, -300, TextPlace::Above, 7};
constexpr TextPlacing kInfo{Font::Arial8, 0, -300, -250, TextPlace::Above, 6};
constexpr TextPlacing kTempo{Font::Times10, 0, 0, -250, TextPlace::Above, 5};
// A part label ends at its note, over the bar line before it.
constexpr TextPlacing kPartLabel{Font::LabelBold, 2, 0, -150, TextPlace::Above, 4};
constexpr TextPlacing kSection{Font::SubtitleBold, 0, 0, -150, TextPlace::Above, 4};
constexpr TextPlacing kBodyInfo{Font::Arial8, 0, 0, -150, TextPlace::Above, 4};
constexpr TextPlacing kWords{Font::Times12, 0, -300, 250, TextPlace::Below, 20};

// The ranks of a note's own texts: chord symbols nearest the staff (0), then
// marks (1, given where they are made), then annotations and ending labels.
constexpr uint8_t kAnnotationRank = 2;

// Where the rows beside a note and below the staff begin.
constexpr int16_t kBesideBaseline = 80;
constexpr int16_t kBelowBaseline = 250;

// Points of an "@x,y" annotation in units, rounded; an offset far beyond
// what the score holds (a number of hundreds of digits is infinite) stops
// at a million units, on its own side.
int points_to_units(double points) {
  const double units = std::clamp(points * 6.2716, -1e6, 1e6);
  return static_cast<int>(units + (units < 0 ? -0.5 : 0.5));
}

// A text's position within what the score file holds: -32766 is its
// smallest position.
constexpr long kSmallestPosition = -32766;
int16_t clamp16(long v) {
  return static_cast<int16_t>(v < kSmallestPosition ? kSmallestPosition : v > INT16_MAX ? INT16_MAX : v);
}

void place_text(DrawObject& d, const TextPlacing& p) {
  d.font = p.font;
  d.align = p.align;
  d.dx = p.dx;
  d.dy = p.dy;
  d.place = p.place;
  d.rank = p.rank;
}

}  // namespace

namespace text_rows {

Row row_of(const DrawObject& text) {
  const int e = em(text.font);
  return Row{text.dy - e, text.dy + (e + 3) / 4};
}

bool share_row(const DrawObject& a, const DrawObject& b) {
  const Row x = row_of(a);
  const Row y = row_of(b);
  return x.top < y.bottom && y.top < x.bottom;
}

}  // namespace text_rows

namespace {

// Sorts a note's few texts by `before`, those that compare equal in the
// order they had (as std::stable_sort does, without its buffer).
template <typename Before>
void sort_texts(std::vector<DrawObject*>& texts, Before before) {
  for (size_t i = 1; i < texts.size(); ++i) {
    DrawObject* const d = texts[i];
    size_t j = i;
    for (; j > 0 && before(d, texts[j - 1]); --j) texts[j] = texts[j - 1];
    texts[j] = d;
  }
}

// The most characters of `font` a line holds.
constexpr size_t line_chars_of(Font font) {
  const int per_char = text_rows::width_of(1, font);
  return static_cast<size_t>(std::max(8, text_rows::kLineWidth / std::max(per_char, 1)));
}

// The same for each font, worked out once, as every field's text asks.
constexpr std::array<size_t, kFontCount> kLineChars = [] {
  std::array<size_t, kFontCount> chars{};
  for (int f = 0; f < kFontCount; ++f) chars[static_cast<size_t>(f)] = line_chars_of(static_cast<Font>(f));
  return chars;
}();

size_t line_chars(Font font) { return known_font(font) ? kLineChars[number_of(font)] : line_chars_of(font); }

}  // namespace

std::vector<std::string_view> wrap_text(std::string_view text, Font font, bool utf8) {
  std::vector<std::string_view> lines;
  const size_t most = line_chars(font);
  auto continuation = [utf8](char c) { return utf8 && (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  text = trimmed(text);
  if (text.size() <= most) {  // one line, as most are
    if (!text.empty()) lines.push_back(text);
    return lines;
  }
  while (!text.empty()) {
    // The characters that fit, and the last blank among them.
    size_t chars = 0;
    size_t end = 0;
    size_t last_blank = std::string_view::npos;
    while (end < text.size()) {
      if (!continuation(text[end])) {
        if (chars == most) break;
        ++chars;
        if (blank(text[end])) last_blank = end;
      }
      ++end;
    }
    if (end < text.size() && last_blank != std::string_view::npos && last_blank > 0) end = last_blank;
    lines.push_back(trimmed(text.substr(0, end)));
    text = trimmed(text.substr(end));
  }
  return lines;
}

void TextReading::tune_started() {
  ++tunes_read_;
  titles_ = 0;
  block_.clear();
  next_note_.clear();
  words_.clear();
  blank_words_ = false;
  continued_ = nullptr;
  continues_words_ = false;
  block_waits_ = true;
  waits_for_note_ = true;
}

void TextReading::add_rows(std::vector<Waiting>& to, std::string_view text, const TextPlacing& like) {
  continued_ = &to;
  continued_put_ = false;
  continued_from_ = to.size();
  continued_like_ = like;
  continues_words_ = false;
  const std::string_view whole = trimmed(text);
  const bool one_row = whole.size() <= line_chars(like.font);
  if (one_row) {  // as most are
    if (!whole.empty()) add_row(to, whole, like);
  } else {
    add_wrapped_rows(to, whole, like);
  }
  // What a continuation line goes on.  Where the field makes one row of the
  // input's own bytes (as nearly always), that row is its text but for the
  // blanks around it: only those after it are kept (those before it go when
  // the text is made again).  Else the whole text is kept.
  continued_in_row_ = one_row && !text_code_.from_utf8 && whole.size() <= 255;
  if (continued_in_row_) {
    const size_t after = whole.empty() ? text.size() : static_cast<size_t>(whole.data() - text.data()) + whole.size();
    if (after < text.size())
      continued_text_.assign(text.substr(after));
    else
      continued_text_.clear();
  } else {
    continued_text_.assign(text);
  }
  waits_for_note_ = block_waits_ || !next_note_.empty();
}

void TextReading::add_row(std::vector<Waiting>& to, std::string_view line, const TextPlacing& like) {
  Waiting& w = to.emplace_back();
  text_code_.assign(w.text, line);
  w.placing = like;
}

void TextReading::add_wrapped_rows(std::vector<Waiting>& to, std::string_view text, const TextPlacing& like) {
  for (std::string_view line : wrap_text(text, like.font, text_code_.from_utf8)) add_row(to, line, like);
}

std::string_view TextReading::named(std::string_view name, std::string_view text) {
  named_.assign(name);
  named_.append(text);
  return named_;
}

void TextReading::field(char letter, std::string_view value, bool in_body, bool music_begun, bool inline_field) {
  const bool first_tune = tunes_read_ == 1;
  const bool body = in_body || inline_field;
  if (letter != '+') continued_ = nullptr;
  if (letter != '+') continues_words_ = false;
  switch (letter) {
    case 'X':
      // A score of one tune has its number in its name.
      if (!body && !titles_on_page_) add_rows(block_, named("X:", value), kReference);
      return;
    case 'T': {
      const std::string_view text = trimmed(value);
      if (!body) {
        ++titles_;
        if (first_tune && titles_ <= 2) page_title(value);
        if (!text.empty() && !titles_on_page_) add_rows(block_, text, titles_ == 1 ? kTitle : kSubtitle);
      } else if (!text.empty()) {
        add_rows(next_note_, text, kSection);
      }
      return;
    }
    case 'C':
    case 'A': {
      // The composer and the lyricist: the first of each is the page's.
      if (first_tune && !body) page_person(letter, value);
      const std::string_view text = trimmed(value);
      if (!text.empty() && (body || !titles_on_page_))
        add_rows(body ? next_note_ : block_, text, body ? kBodyInfo : kComposer);
      return;
    }
    case 'P': {
      // The header's P field is the order of the parts; one of the body (a
      // line or [P:A]) labels the part that begins at the next note.
      const std::string_view text = trimmed(value);
      if (text.empty()) return;
      if (body)
        add_rows(next_note_, text, kPartLabel);
      else
        add_rows(block_, named("Parts: ", text), kParts);
      return;
    }
    case 'Q':
      // A Q field of the tune's body changes the tempo, not the text.
      if (!music_begun && !inline_field) return tempo_row(value);
      return;
    case 'W':
      if (!inline_field) return words_line(trimmed(value));
      return;
    case '+':
      return continuation_line(value);
    default:
      break;
  }
  // An information field, or one that makes no text.
  const char* const name = info_name(letter);
  if (name == nullptr) return;
  const std::string_view text = trimmed(value);
  if (!text.empty()) add_rows(body ? next_note_ : block_, named(name, text), body ? kBodyInfo : kInfo);
}

void TextReading::page_title(std::string_view value) {
  (titles_ == 1 ? first_tune_texts_.title : first_tune_texts_.subtitle) = text_code_.text(value);
}

void TextReading::page_person(char letter, std::string_view value) {
  std::string& page = letter == 'C' ? first_tune_texts_.composer : first_tune_texts_.lyricist;
  if (page.empty()) page = text_code_.text(field_text(value));
}

void TextReading::tempo_row(std::string_view value) {
  const std::string tempo = tempo_text(value);
  if (!tempo.empty()) add_rows(block_, tempo, kTempo);
}

void TextReading::words_line(std::string_view text) {
  if (text.empty()) {
    blank_words_ = !words_.empty();
    return;
  }
  words_.push_back(WordsLine{std::string(text), blank_words_});
  blank_words_ = false;
  continues_words_ = true;
}

void TextReading::continuation_line(std::string_view line) {
  const std::string_view more = trimmed(line);
  if (more.empty()) return;
  if (continues_words_ && !words_.empty()) {
    words_.back().text += ' ';
    words_.back().text.append(more);
    return;
  }
  if (continued_ == nullptr) return;
  std::vector<Waiting>& to = *continued_;
  if (continued_put_) {
    // Its rows are on their note already: the rest waits for the next.
    const TextPlacing like = continued_like_;
    add_rows(to, more, like);
    return;
  }
  // The field's text goes on: its rows are made again.
  std::string text;
  if (continued_in_row_ && continued_from_ < to.size()) text = to[continued_from_].text;
  text += continued_text_;
  to.erase(to.begin() + static_cast<std::ptrdiff_t>(continued_from_), to.end());
  if (!text.empty()) text += ' ';
  text.append(more);
  const TextPlacing like = continued_like_;
  add_rows(to, text, like);
}

void TextReading::annotation(DrawObject& text) {
  if (text.text.empty()) return;
  const char prefix = text.text.front();
  switch (prefix) {
    case '^':
      text.place = TextPlace::Above;
      text.rank = kAnnotationRank;
      break;
    case '_':
      text.place = TextPlace::Below;
      text.rank = kAnnotationRank;
      text.dy = kBelowBaseline;
      break;
    case '<':
      text.place = TextPlace::Left;
      text.align = 2;
      text.dx = -40;
      text.dy = kBesideBaseline;
      break;
    case '>':
      text.place = TextPlace::Right;
      text.align = 0;
      text.dx = 80;
      text.dy = kBesideBaseline;
      break;
    case '@':
      return offset_annotation(text);
    default:
      return;  // a chord symbol, where it is
  }
  text.text.erase(0, 1);
}

void TextReading::offset_annotation(DrawObject& text) {
  // "@x,y text": x points to the right of the note, y up from the
  // staff's middle line.
  size_t i = 1;
  double xy[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const size_t from = i;
    if (i < text.text.size() && (text.text[i] == '-' || text.text[i] == '+')) ++i;
    while (i < text.text.size() && ((text.text[i] >= '0' && text.text[i] <= '9') || text.text[i] == '.')) ++i;
    xy[k] = std::atof(text.text.substr(from, i - from).c_str());
    if (k == 0 && i < text.text.size() && text.text[i] == ',') ++i;
  }
  while (i < text.text.size() && text.text[i] == ' ') ++i;
  text.text.erase(0, i);
  text.place = TextPlace::Offset;
  text.align = 0;
  text.dx = clamp16(points_to_units(xy[0]));
  text.dy = clamp16(64 - points_to_units(xy[1]));
}

DrawObject& TextReading::new_text(NoteObject* note) {
  if (note == nullptr) return score_.add_draw_object(DrawObjectKind::SimpleText);
  return score_.add_draw_object_to(*note, DrawObjectKind::SimpleText);
}

void TextReading::put_waiting(std::vector<Waiting>& texts) {
  if (continued_ == &texts) continued_put_ = true;
  for (Waiting& w : texts) {
    DrawObject& d = score_.add_draw_object(DrawObjectKind::SimpleText);
    d.text = std::move(w.text);
    place_text(d, w.placing);
  }
  texts.clear();
}

void TextReading::note_appended(const NoteObject& note) {
  if (waits_for_note_ && !note.is_grace) put_on_note();
}

void TextReading::put_on_note() {
  if (block_waits_) {
    block_waits_ = false;
    put_waiting(block_);
  }
  if (!next_note_.empty()) put_waiting(next_note_);
  waits_for_note_ = false;
}

void TextReading::put_waiting_on(NoteObject& note, std::vector<Waiting>& texts) {
  if (continued_ == &texts) continued_put_ = true;
  for (Waiting& w : texts) {
    DrawObject& d = score_.add_draw_object_to(note, DrawObjectKind::SimpleText);
    d.text = std::move(w.text);
    place_text(d, w.placing);
  }
  texts.clear();
}

void TextReading::tune_ended(TuneVoiceList& voices) {
  continued_ = nullptr;
  if (!block_waits_ && next_note_.empty()) return;  // all on their notes, as nearly always
  // The tune's first and last rest or chord, in whatever voice.
  NoteObject* first = nullptr;
  NoteObject* last = nullptr;
  for (TuneVoice& v : voices) {
    for (VoiceLine& line : v.lines) {
      NoteObject* o = line.notes->note_objects.head;
      for (int16_t n = line.notes->note_objects.count; n > 0; --n, o = o->next) {
        if (o->kind != NoteObjectKind::Rest && o->kind != NoteObjectKind::Chord) continue;
        if (first == nullptr) first = o;
        last = o;
      }
    }
    if (first != nullptr) break;  // the voice that has notes, the tune's first
  }
  if (block_waits_ && first != nullptr) put_waiting_on(*first, block_);
  if (last != nullptr) put_waiting_on(*last, next_note_);
  block_waits_ = false;
  waits_for_note_ = false;
  block_.clear();
  next_note_.clear();
}

void TextReading::put_words(TuneVoiceList& voices) {
  if (words_.empty()) return;
  // The first note of the tune's last system that is no grace note: of the
  // first voice that has a line there (failing a note there, of the last
  // system that has one).
  size_t systems = 0;
  for (const TuneVoice& v : voices) systems = std::max(systems, v.lines.size());
  NoteObject* target = nullptr;
  auto first_note = [](const Voice* notes) -> NoteObject* {
    NoteObject* o = notes->note_objects.head;
    NoteObject* grace = nullptr;
    for (int16_t n = notes->note_objects.count; n > 0; --n, o = o->next) {
      if (o->kind != NoteObjectKind::Rest && o->kind != NoteObjectKind::Chord) continue;
      if (!o->is_grace) return o;
      if (grace == nullptr) grace = o;
    }
    return grace;
  };
  for (size_t k = systems; k-- > 0 && target == nullptr;)
    for (TuneVoice& v : voices)
      if (v.lines.size() > k && (target = first_note(v.lines[k].notes)) != nullptr) break;
  // Without a note at all the words wait for the next one, with no room
  // before a stanza.
  for (const WordsLine& w : words_) {
    bool first = true;
    for (std::string_view line : wrap_text(w.text, kWords.font, text_code_.from_utf8)) {
      DrawObject& d = new_text(target);
      text_code_.assign(d.text, line);
      place_text(d, kWords);
      // A stanza's first line leaves a row free before it.
      if (first && w.stanza && target != nullptr) d.row_space = static_cast<int16_t>(text_rows::em(kWords.font));
      first = false;
    }
  }
  words_.clear();
}

void TextReading::lay_out(const std::vector<NoteObject*>& notes) {
  for (NoteObject* o : notes) stack_rows(*o);
}

void TextReading::stack_rows(NoteObject& note) {
  // More than the score file holds on one note: the writer fails there, and
  // there is nothing to lay out.
  if (note.draw_objects.count > 255) return;
  std::vector<DrawObject*>& above = above_;
  std::vector<DrawObject*>& below = below_;
  std::vector<DrawObject*>& offset = offset_;
  above.clear();
  below.clear();
  offset.clear();
  for (DrawObject* d = note.draw_objects.head; d != nullptr; d = d->next) {
    if (d->kind != DrawObjectKind::SimpleText) continue;
    if (d->place == TextPlace::Above)
      above.push_back(d);
    else if (d->place == TextPlace::Offset)
      offset.push_back(d);
    else
      below.push_back(d);
  }
  if (above.size() + below.size() + offset.size() < 2) return;
  // Above the staff, from the staff up: by rank, and of one rank the text
  // written last first, so that rows made top down stay so (the list taken
  // backwards, then a stable sort by rank).
  std::reverse(above.begin(), above.end());
  sort_texts(above, [](const DrawObject* a, const DrawObject* b) { return a->rank < b->rank; });
  // Beside the note and below the staff, from the staff's middle down:
  // the texts beside the note first, then by rank, each rank top down.
  auto beside = [](const DrawObject* d) { return d->place == TextPlace::Left || d->place == TextPlace::Right; };
  sort_texts(below, [&](const DrawObject* a, const DrawObject* b) {
    if (beside(a) != beside(b)) return beside(a);
    return a->rank < b->rank;
  });
  using text_rows::em;
  using text_rows::kGap;
  bool any_above = false;
  long top = 0;  // the top of the highest row above the staff
  for (DrawObject* d : above) {
    const int e = em(d->font);
    long y = d->dy;
    if (any_above) y = std::min(y, top - kGap - (e + 3) / 4 - d->row_space);
    d->dy = clamp16(y);
    top = static_cast<long>(d->dy) - e;
    any_above = true;
  }
  bool any_below = false;
  long bottom = 0;  // the bottom of the lowest row below
  for (DrawObject* d : below) {
    const int e = em(d->font);
    long y = d->dy;
    if (any_below) y = std::max(y, bottom + kGap + e + d->row_space);
    d->dy = clamp16(y);
    bottom = static_cast<long>(d->dy) + (e + 3) / 4;
    any_below = true;
  }
  // A text at an offset of its own stays there where it shares no row;
  // else it takes the next row of the side it stands on.
  if (offset.empty()) return;
  std::vector<DrawObject*>& placed = above;  // with the rows below, those placed so far
  placed.insert(placed.end(), below.begin(), below.end());
  for (DrawObject* d : offset) {
    bool shared = false;
    for (const DrawObject* p : placed) shared = shared || text_rows::share_row(*d, *p);
    if (shared) {
      if (d->dy < 64) {
        const long y = any_above ? std::min<long>(d->dy, top - kGap - (em(d->font) + 3) / 4) : d->dy;
        d->dy = clamp16(y);
        top = static_cast<long>(d->dy) - em(d->font);
        any_above = true;
      } else {
        const long y = any_below ? std::max<long>(d->dy, bottom + kGap + em(d->font)) : d->dy;
        d->dy = clamp16(y);
        bottom = static_cast<long>(d->dy) + (em(d->font) + 3) / 4;
        any_below = true;
      }
    }
    placed.push_back(d);
  }
}

void TextReading::file_ended() {
  // The score has a staff layout, if only one, and the texts of a file of
  // one tune on its page.
  Score& parts = score_.score_parts();
  if (parts.staff_layouts.empty()) parts.staff_layouts.emplace_back();
  if (tunes_read_ == 1) parts.page = first_tune_texts_;
}

}  // namespace brevane
