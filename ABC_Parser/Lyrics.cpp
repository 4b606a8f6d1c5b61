// The w: lines of the extended reading, and their syllables put on the
// notes of the music line each follows.
#include "Lyrics.h"

#include <algorithm>
#include <functional>

#include "Voices.h"

namespace brevane {

std::vector<LyricStep> lyric_steps(std::string_view text) {
  std::vector<LyricStep> steps;
  LyricStep word;
  bool in_word = false;
  bool after_hyphen = true;  // the last thing was a blank or a "-", or the line's start
  auto end_word = [&](bool hyphen) {
    if (!in_word) return false;
    word.hyphen = hyphen;
    steps.push_back(std::move(word));
    word = LyricStep();
    in_word = false;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') break;  // a comment ends the line
    switch (c) {
      case ' ':
      case '\t':
        end_word(false);
        after_hyphen = true;
        break;
      case '-':
        // A hyphen after a blank or another hyphen is a syllable of its own:
        // it passes a note, and the hyphen runs on from the syllable before
        // it to the next.
        if (!end_word(true) && after_hyphen) steps.push_back(LyricStep{LyricStep::Kind::Skip, "", true, static_cast<int>(i)});
        after_hyphen = true;
        break;
      case '_':
        end_word(false);
        steps.push_back(LyricStep{LyricStep::Kind::Hold, "", false, static_cast<int>(i)});
        after_hyphen = false;
        break;
      case '*':
        end_word(false);
        steps.push_back(LyricStep{LyricStep::Kind::Skip, "", false, static_cast<int>(i)});
        after_hyphen = false;
        break;
      case '|':
        end_word(false);
        steps.push_back(LyricStep{LyricStep::Kind::NextBar, "", false, static_cast<int>(i)});
        after_hyphen = true;
        break;
      default:
        // The "\" that joins a w: line to the next is no text.
        if (c == '\\' && text.find_first_not_of(" \t", i + 1) == std::string_view::npos) break;
        if (!in_word) {
          in_word = true;
          word.column = static_cast<int>(i);
        }
        if (c == '~') {
          word.text += ' ';
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
          word.text += '-';
          ++i;
        } else {
          word.text += c;
        }
        after_hyphen = false;
        break;
    }
  }
  end_word(false);
  return steps;
}

void LyricReading::lyrics_line(TuneVoice* voice, std::string_view value, int line) {
  if (voice == nullptr) return;  // no music line before it
  TuneVoice& v = *voice;
  if (v.words_place_waits) {  // the first w: line after its music line
    v.words_place_waits = false;
    static_cast<LyricPlace&>(v.lyrics.emplace_back()) = v.words_place;
  }
  std::string text(value);
  std::vector<LyricLine>& verses = v.lyrics.back().verses;
  // A w: line that ends with "\" goes on in the next w: line, in one verse.
  const bool goes_on_from_before = !verses.empty() && verses.back().pieces.back().text.ends_with('\\');
  if (goes_on_from_before) verses.back().pieces.back().text.pop_back();
  if (!goes_on_from_before) {
    // A chord of the score file holds at most 32767 verses.
    if (verses.size() == INT16_MAX) fail("more than 32767 verses of words on one line of music");
    verses.emplace_back();
  }
  v.has_verses = true;
  verses.back().pieces.push_back(LyricPiece{std::move(text), line});
}

void LyricReading::put_lyrics(TuneVoice& v, const std::vector<const NoteObject*>& after_bars) {
  auto after_bar = [&after_bars](const NoteObject* o) {
    return std::binary_search(after_bars.begin(), after_bars.end(), o, std::less<const NoteObject*>());
  };
  for (const LyricBlock& block : v.lyrics) {
    if (block.verses.empty() || block.last == nullptr) continue;
    // The notes that take a syllable, and the bar lines between them (as
    // null, before the object after each): no rest or grace note takes one,
    // nor a part after the first of a note written as tied parts; the
    // second note of a tie takes one, as every note does.
    std::vector<NoteObject*> notes;
    for (NoteObject* o = block.after != nullptr ? block.after->next : block.head; o != nullptr; o = o == block.last ? nullptr : o->next) {
      if (after_bar(o)) notes.push_back(nullptr);
      if (o->kind == NoteObjectKind::Chord && !o->is_grace && v.note_parts.count(o) == 0) notes.push_back(o);
    }
    for (size_t verse = 0; verse < block.verses.size(); ++verse) {
      size_t next = 0;  // the next entry of `notes` to look at
      Syllable* last = nullptr;
      for (const LyricPiece& piece : block.verses[verse].pieces) {
        if (!put_verse_piece(piece, static_cast<int16_t>(verse), notes, next, last)) break;
      }
    }
  }
}

bool LyricReading::put_verse_piece(const LyricPiece& piece, int16_t verse, const std::vector<NoteObject*>& notes,
                                size_t& next, Syllable*& last) {
  auto next_note = [&]() -> NoteObject* {
    while (next < notes.size() && notes[next] == nullptr) ++next;
    return next < notes.size() ? notes[next++] : nullptr;
  };
  for (const LyricStep& step : lyric_steps(piece.text)) {
    if (step.kind == LyricStep::Kind::NextBar) {
      while (next < notes.size() && notes[next] != nullptr) ++next;
      continue;
    }
    NoteObject* note = next_note();
    if (step.kind == LyricStep::Kind::Hold) {
      // Held over the next note, or, with none left (the second note of a
      // tie takes none), to the end of the line.
      if (last != nullptr) last->extender = true;
      continue;
    }
    if (note == nullptr) {
      warnings_.add(WarningKind::LyricsLeftOver, "more syllables than notes; the rest of the lyrics is dropped",
                    piece.line, step.column + 3);
      return false;
    }
    if (step.kind == LyricStep::Kind::Skip) {
      if (step.hyphen && last != nullptr)
        last->hyphen = true;  // a lone "-": the hyphen runs on over the note
      else
        last = nullptr;
      continue;
    }
    Syllable& s = score_.add_syllable(*note);
    s.verse = verse;
    s.text = text_code_.text(step.text);  // at most 255 bytes
    s.hyphen = step.hyphen;
    last = &s;
  }
  return true;
}

}  // namespace brevane
