#include "ABC_Parser/Texts.h"

#include <gtest/gtest.h>

#include "ABC_Parser/Voices.h"
#include "brevane/Conversion.h"

#include "ABC_Parser/ReaderFixture.h"
#include "ABC_Parser/ScoreText_testutil.h"
#include "ScoreData/ScoreData.h"

namespace brevane {
namespace {

// The texts waiting in the pending queue, as text@font,align,dx,dy each.
std::vector<std::string> pending_texts(const ScoreData& score) {
  std::vector<std::string> out;
  for (const DrawObject* d = score.pending_draw_objects().head; d != nullptr; d = d->next)
    out.push_back(d->text + "@" + std::to_string(number_of(d->font)) + "," + std::to_string(d->align) + "," +
                  std::to_string(d->dx) + "," + std::to_string(d->dy));
  return out;
}

NoteObject note(bool grace) {
  NoteObject o;
  o.kind = NoteObjectKind::Chord;
  o.is_grace = grace;
  return o;
}

// The texts room alone, told the fields of two tunes as the reading tells
// them: the tempo text of a tune's header waits for its first note that is
// no grace note (one of the body changes the tempo, not the text); the
// page's texts are those of a file of one tune.
TEST(TextRoom, TempoTextAndPageTextsFromTheFields) {
  ScoreData score;
  const TextCode bytes;
  TextReading texts(score, bytes);
  texts.tune_started();
  texts.field('T', "Song", false, false, false);
  texts.field('T', "Other", false, false, false);
  texts.field('C', "  Someone", false, false, false);
  texts.field('Q', "\"Allegro\" 1/4=96", false, false, false);
  texts.note_appended(note(true));  // a grace note takes none of them
  EXPECT_EQ(score.pending_draw_objects().count, 0);
  EXPECT_TRUE(texts.waits_for_note());
  texts.note_appended(note(false));
  EXPECT_FALSE(texts.waits_for_note());  // the reading need not tell it of the next
  texts.field('Q', "1/4=60", true, true, false);
  texts.note_appended(note(false));
  EXPECT_EQ(pending_texts(score),
            (std::vector<std::string>{"Song@10,1,1100,-450", "Other@11,1,1100,-350", "Someone@6,2,2300,-300",
                                      "Allegro 1/4 = 96@2,0,0,-250"}));
  texts.file_ended();
  EXPECT_EQ(score.tree().page.title, "Song");
  EXPECT_EQ(score.tree().page.subtitle, "Other");
  EXPECT_EQ(score.tree().page.composer, "Someone");
  EXPECT_EQ(score.tree().staff_layouts.size(), 1u);

  // A tune without a note shows no texts; a file of two tunes has no page
  // texts.
  ScoreData two;
  TextReading book(two, bytes);
  TuneVoiceList no_voices;
  book.tune_started();
  book.field('T', "A", false, false, false);
  book.field('Q', "120", false, false, false);  // no music line follows
  book.tune_ended(no_voices);
  book.tune_started();
  book.field('T', "B", false, false, false);
  book.note_appended(note(false));
  book.file_ended();
  EXPECT_EQ(pending_texts(two), (std::vector<std::string>{"B@10,1,1100,-450"}));
  EXPECT_EQ(two.tree().page.title, "");
}

// The fields of the title block, each a row of its own in the order they
// are read; information fields with their names, continuation lines
// joined to their field; body fields (a part label, a section title) for
// the next note.
TEST(TextRoom, TitleBlockRowsAndBodyTexts) {
  ScoreData score;
  const TextCode bytes;
  TextReading texts(score, bytes);
  texts.tune_started();
  texts.field('X', "12", false, false, false);
  texts.field('T', " Abacus ", false, false, false);
  texts.field('R', "reel", false, false, false);
  texts.field('P', "AABB", false, false, false);
  texts.field('H', "Learnt from", false, false, false);
  texts.continuation_line("a fiddler");
  texts.field('+', "in Clare", false, false, false);
  texts.field('Z', "", false, false, false);  // an empty field shows nothing
  texts.note_appended(note(false));
  EXPECT_EQ(pending_texts(score),
            (std::vector<std::string>{"X:12@2,0,-300,-150", "Abacus@10,1,1100,-450", "Rhythm: reel@5,0,-300,-250",
                                      "Parts: AABB@6,0,-300,-300",
                                      "History: Learnt from a fiddler in Clare@5,0,-300,-250"}));
  ScoreData body;
  TextReading b(body, bytes);
  b.tune_started();
  b.note_appended(note(false));
  b.field('P', "A", true, true, false);
  b.field('T', "Second part", true, true, false);
  b.field('P', "B", false, false, true);  // [P:B]
  b.field('P', "C", true, false, false);   // after K:, before the first music line
  b.note_appended(note(false));
  EXPECT_EQ(pending_texts(body),
            (std::vector<std::string>{"A@12,2,0,-150", "Second part@11,0,0,-150", "B@12,2,0,-150", "C@12,2,0,-150"}));
}

// A continuation line goes on its field's text as the input has it: the
// blanks after the value stay between the two, and the rows are made again
// (wrapped where the text grows long, in the score's code page).
TEST(TextRoom, ContinuationLinesGoOnTheFieldAsWritten) {
  const std::string long_line(100, 'x');
  struct {
    bool utf8;
    char letter;
    std::string value;
    std::vector<std::string> more;
    std::vector<std::string> rows;
  } cases[] = {
      {false, 'X', "7 \t", {"b"}, {"X:7 \t b@2,0,-300,-150"}},
      {false, 'X', "7", {"b", "c"}, {"X:7 b c@2,0,-300,-150"}},
      {false, 'H', long_line, {"yy"}, {"History:@5,0,-300,-250", long_line + " yy@5,0,-300,-250"}},
      {true, 'T', "Caf\xc3\xa9 ", {"au lait"}, {"Caf\xe9 au lait@10,1,1100,-450"}},
  };
  for (const auto& c : cases) {
    ScoreData score;
    const TextCode code{c.utf8};
    TextReading texts(score, code);
    texts.tune_started();
    texts.field(c.letter, c.value, false, false, false);
    for (const std::string& m : c.more) texts.continuation_line(m);
    texts.note_appended(note(false));
    EXPECT_EQ(pending_texts(score), c.rows) << c.value;
  }
}

// Annotations: the prefix places them and goes; a chord symbol has none.
TEST(TextRoom, AnnotationPrefixes) {
  ScoreData score;
  const TextCode bytes;
  TextReading texts(score, bytes);
  struct Case {
    const char* in;
    const char* text;
    TextPlace place;
    int align, dx, dy;
  } cases[] = {
      {"Am7", "Am7", TextPlace::Above, 1, 20, -100},
      {"^Allegro", "Allegro", TextPlace::Above, 1, 20, -100},
      {"_rit.", "rit.", TextPlace::Below, 1, 20, 250},
      {"<(", "(", TextPlace::Left, 2, -40, 80},
      {">)", ")", TextPlace::Right, 0, 80, 80},
      {"@-8,4 Cresc.", "Cresc.", TextPlace::Offset, 0, -50, 39},
      {"@10,-2.5x", "x", TextPlace::Offset, 0, 63, 80},
      // Offsets beyond what the score file holds stop at the edge of their
      // side (-32766 the smallest), an endless one too.
      {"@9000,-9000 far", "far", TextPlace::Offset, 0, 32767, 32767},
      {"@-9000,9000 far", "far", TextPlace::Offset, 0, -32766, -32766},
      {"@+endless,0 far", "far", TextPlace::Offset, 0, 32767, 64},
      {"@-endless,0 far", "far", TextPlace::Offset, 0, -32766, 64},
  };
  const std::string endless(400, '9');
  for (const Case& c : cases) {
    DrawObject d;
    d.kind = DrawObjectKind::SimpleText;
    d.text = c.in;
    if (const size_t at = d.text.find("endless"); at != std::string::npos) d.text.replace(at, 7, endless);
    d.font = Font::Times10;
    d.align = 1;
    d.dx = 20;
    d.dy = -100;
    texts.annotation(d);
    EXPECT_EQ(d.text, c.text) << c.in;
    EXPECT_EQ(d.place, c.place) << c.in;
    EXPECT_EQ(d.align, c.align) << c.in;
    EXPECT_EQ(d.dx, c.dx) << c.in;
    EXPECT_EQ(d.dy, c.dy) << c.in;
  }
  // And the score file takes them: a text far to the left and high above
  // fails nothing.
  MemorySink console;
  EXPECT_TRUE(try_convert_abc("X:1\nK:C\n\"@-9000,9000 far\"c\n", {.extended = true}, console).ok);
}

// Lines of a text broken at blanks to the line width of their font; a word
// longer than a line at the width.
TEST(TextRoom, WrappedToTheLineWidth) {
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp";
  std::vector<std::string_view> lines = wrap_text(words, Font::TitleBold, false);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (std::string_view l : lines) {
    EXPECT_LE(text_rows::width_of(static_cast<int>(l.size()), Font::TitleBold), text_rows::kLineWidth) << l;
    EXPECT_NE(l.front(), ' ');
    EXPECT_NE(l.back(), ' ');
    joined += (joined.empty() ? "" : " ") + std::string(l);
  }
  EXPECT_EQ(joined, words);
  EXPECT_EQ(wrap_text("short one", Font::Arial8, false), (std::vector<std::string_view>{"short one"}));
  EXPECT_EQ(wrap_text(std::string(300, 'x'), Font::Arial8, false).size(), 3u);  // 108 a line
  // UTF-8 characters count once, and are never cut.
  std::string e_acute;
  for (int i = 0; i < 150; ++i) e_acute += "\xC3\xA9";
  lines = wrap_text(e_acute, Font::Arial8, true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 216u);
}

// The rows of one note's texts: above the staff from the staff up by rank
// (a text keeps its own baseline where it is free), below and beside it
// from the staff's middle down; no two share a row.
TEST(TextRoom, RowsOfOneNote) {
  ScoreData score;
  const TextCode bytes;
  TextReading texts(score, bytes);
  score.add_system();
  NoteObject& o = score.add_chord(ChordNotes{}, 64, false);
  auto text = [&](const char* s, Font f, TextPlace place, int rank, int dy) -> DrawObject& {
    DrawObject& d = score.add_draw_object_to(o, DrawObjectKind::SimpleText);
    d.text = s;
    d.font = f;
    d.place = place;
    d.rank = static_cast<uint8_t>(rank);
    d.dy = static_cast<int16_t>(dy);
    return d;
  };
  DrawObject& title = text("Title", Font::TitleBold, TextPlace::Above, 10, -450);
  DrawObject& ref = text("X:1", Font::Times10, TextPlace::Above, 11, -150);
  DrawObject& info1 = text("Rhythm: reel", Font::Arial8, TextPlace::Above, 6, -250);
  DrawObject& info2 = text("Source: a book", Font::Arial8, TextPlace::Above, 6, -250);
  DrawObject& chord = text("G", Font::Times10, TextPlace::Above, 0, -100);
  DrawObject& fermata = text("u", Font::MusicSymbols12, TextPlace::Above, 1, -150);
  DrawObject& under = text("rit.", Font::Times10, TextPlace::Below, 2, 250);
  DrawObject& dynamic = text("p", Font::MusicSymbols12, TextPlace::Below, 1, 250);
  DrawObject& left = text("(", Font::Times10, TextPlace::Left, 0, 80);
  DrawObject& free = text("here", Font::Times10, TextPlace::Offset, 0, -100);  // where the chord symbol is
  texts.stack_rows(o);
  EXPECT_EQ(chord.dy, -100);  // the chord symbol where it is
  EXPECT_LT(fermata.dy, chord.dy);
  EXPECT_LT(info2.dy, fermata.dy);
  EXPECT_LT(info1.dy, info2.dy);  // the information fields top down as read
  EXPECT_LT(title.dy, info1.dy);
  EXPECT_LT(ref.dy, title.dy);    // the reference number above the title
  EXPECT_EQ(left.dy, 80);
  EXPECT_GT(dynamic.dy, left.dy);
  EXPECT_GT(under.dy, dynamic.dy);
  std::vector<const DrawObject*> all{&title, &ref, &info1, &info2, &chord, &fermata, &under, &dynamic, &left, &free};
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(text_rows::share_row(*all[i], *all[j])) << all[i]->text << " and " << all[j]->text;

  // One text alone keeps its baseline.
  NoteObject& alone = score.add_chord(ChordNotes{}, 64, false);
  DrawObject& d = score.add_draw_object_to(alone, DrawObjectKind::SimpleText);
  d.dy = -250;
  texts.stack_rows(alone);
  EXPECT_EQ(d.dy, -250);
}

// A tune book read whole with the extended reading.
struct Book {
  Reader r;
  explicit Book(std::string text) : r(std::move(text), false, true) { testutil::parse(r); }
  // Every rest or chord of the score, in order.
  std::vector<const NoteObject*> notes() const {
    std::vector<const NoteObject*> out;
    for (const System* s = r.score.tree().systems.head; s != nullptr; s = s->next)
      for (const Staff* t = s->staves.head; t != nullptr; t = t->next)
        for (const Voice* v = t->voices.head; v != nullptr; v = v->next)
          for (const NoteObject* o = v->note_objects.head; o != nullptr; o = o->next)
            if (o->kind == NoteObjectKind::Rest || o->kind == NoteObjectKind::Chord) out.push_back(o);
    return out;
  }
  static std::vector<std::string> texts(const NoteObject* o) {
    std::vector<std::string> out;
    for (const DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
      if (d->kind == DrawObjectKind::SimpleText) out.push_back(d->text);
    return out;
  }
};

const char* const kBook =
    "X:1\nT:Abacus\nT:The Counting Reel\nC:Trad.\nO:Ireland\nR:reel\nS:A book\nZ:someone\nN:Learnt from\n"
    "a fiddler\nP:AB\nM:C|\nL:1/8\nQ:\"Allegro\" 1/4=120\nK:G\nP:A\n"
    "{/gd}\"G\"GABc \"^Allegro\"\"D7\"!fermata!d2 \"_soft\"!p!B2|[P:B] c4 \"<(\"\">)\"z4|\n"
    "W:First line of words\nW:\nW:Second stanza\n\n%%newpage\n"
    "X:2\nT:Second\nK:D\n{g}A4 B4|\n";

// A tune book's title blocks: each tune's header texts on its first note
// that is no grace note (a bagpipe tune opening with {/gd} keeps its title),
// the grace notes before it slashed; every text of a note on a row of its
// own, in the score's coordinates.
TEST(TitleBlocks, OnTheFirstNoteThatIsNoGraceNoteInRowsOfTheirOwn) {
  Book b(kBook);
  const std::vector<const NoteObject*> notes = b.notes();
  ASSERT_GE(notes.size(), 10u);
  EXPECT_TRUE(notes[0]->is_grace);
  EXPECT_EQ(notes[0]->tremolo, 1);
  EXPECT_EQ(notes[1]->tremolo, 1);
  EXPECT_EQ(notes[0]->draw_objects.count, 0);
  EXPECT_EQ(Book::texts(notes[2]),
            (std::vector<std::string>{"G", "X:1", "Abacus", "The Counting Reel", "Trad.", "Origin: Ireland",
                                      "Rhythm: reel", "Source: A book", "Transcription: someone",
                                      "Notes: Learnt from a fiddler", "Parts: AB", "Allegro 1/4 = 120", "A",
                                      "First line of words", "Second stanza"}));  // the one system's words
  const DrawObject* title = notes[2]->draw_objects.head->next->next;
  EXPECT_EQ(title->font, Font::TitleBold);
  EXPECT_EQ(title->align, 1);
  EXPECT_EQ(title->next->font, Font::SubtitleBold);
  EXPECT_EQ(title->next->next->align, 2);  // the composer at the right
  // The second tune, after its grace note.
  const NoteObject* second = nullptr;
  for (const NoteObject* o : notes)
    if (!Book::texts(o).empty() && Book::texts(o)[0] == "X:2") second = o;
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->is_grace);
  EXPECT_EQ(Book::texts(second), (std::vector<std::string>{"X:2", "Second"}));
  EXPECT_EQ(second->tremolo, 0);
  // No two texts of one note share a row.
  int checked = 0;
  for (const NoteObject* o : notes)
    for (const DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
      for (const DrawObject* e = d->next; e != nullptr; e = e->next) {
        if (d->kind != DrawObjectKind::SimpleText || e->kind != DrawObjectKind::SimpleText) continue;
        EXPECT_FALSE(text_rows::share_row(*d, *e)) << d->text << " and " << e->text;
        ++checked;
      }
  EXPECT_GT(checked, 100);
  // A file of two tunes has no page texts.
  EXPECT_EQ(b.r.score.tree().page.title, "");
}

// Two texts of one note take rows of their own whichever way they reach it
// (a tune whose notes hold no mark and no two texts is passed over by the
// marks' pass, which finds the notes whose rows are laid out): each case's
// note holding "G" holds another text too, and no two of its texts share a
// row; a chord symbol alone keeps its baseline.
TEST(TitleBlocks, TwoTextsOfANoteFromEachSourceInRowsOfTheirOwn) {
  const struct {
    const char* tune;
    size_t texts;  // of the note holding "G"
  } kCases[] = {
      // After the first note, which holds the tune's reference number.
      {"X:1\nK:C\nA B|\"G\"~A B|\n", 2},          // a roll sign after the chord symbol
      {"X:1\nK:C\nA B|u\"G\"A B|\n", 2},          // a bow sign before it
      {"X:1\nK:C\nA B|\"G\"\"^high\"A B|\n", 2},  // two annotations
      {"X:1\nK:C\nA B|\"G\"!fermata!A B|\n", 2},  // a decoration's symbol
      {"X:1\nK:C\nA B|(\"G\"A B)|\n", 1},         // a slur beside the chord symbol: one text
      {"X:1\nK:C\nA B|\nP:B\n\"G\"c d|\n", 2},  // a part label on the next note
      {"X:1\nK:C\nA B|c \"G\"d|\nP:B\n", 2},     // a part label after the last note, on it
      {"X:1\nT:Title\nK:C\n\"G\"A B|\n", 3},     // the title block on the first note
  };
  for (const auto& c : kCases) {
    Book b(c.tune);
    const NoteObject* holder = nullptr;
    for (const NoteObject* o : b.notes())
      for (const DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
        if (d->kind == DrawObjectKind::SimpleText && d->text == "G") holder = o;
    ASSERT_NE(holder, nullptr) << c.tune;
    EXPECT_EQ(Book::texts(holder).size(), c.texts) << c.tune;
    for (const DrawObject* d = holder->draw_objects.head; d != nullptr; d = d->next) {
      if (d->kind != DrawObjectKind::SimpleText) continue;
      if (c.texts == 1) {
        EXPECT_EQ(d->dy, -100) << c.tune;
      }
      for (const DrawObject* e = d->next; e != nullptr; e = e->next) {
        if (e->kind == DrawObjectKind::SimpleText) {
          EXPECT_FALSE(text_rows::share_row(*d, *e)) << c.tune << ": " << d->text << " and " << e->text;
        }
      }
    }
  }
}

// The body's texts: part labels in bold at their next note, annotations
// placed by their prefix, the words below the last system, the stanzas
// apart; the second tune's first system starts its bar count again, and
// the page breaks after the first tune's last system.
TEST(TitleBlocks, BodyTextsWordsAndEachTunesStart) {
  Book b(kBook);
  const std::vector<const NoteObject*> notes = b.notes();
  auto find = [&](const std::string& text) -> const DrawObject* {
    for (const NoteObject* o : notes)
      for (const DrawObject* d = o->draw_objects.head; d != nullptr; d = d->next)
        if (d->kind == DrawObjectKind::SimpleText && d->text == text) return d;
    return nullptr;
  };
  const DrawObject* a = find("A");
  const DrawObject* label_b = find("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(label_b, nullptr);
  EXPECT_EQ(a->font, Font::LabelBold);
  EXPECT_EQ(label_b->font, Font::LabelBold);
  EXPECT_EQ(Book::texts(notes[8]), (std::vector<std::string>{"B"}));  // [P:B] labels the c4 after it
  EXPECT_LT(find("Allegro")->dy, find("D7")->dy);  // above the chord symbol
  EXPECT_GT(find("soft")->dy, 128);                // below the staff
  EXPECT_EQ(find("(")->align, 2);
  EXPECT_EQ(find(")")->align, 0);
  const DrawObject* first = find("First line of words");
  const DrawObject* second = find("Second stanza");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->dy, first->dy + text_rows::em(first->font) * 2);  // a row free between the stanzas
  EXPECT_EQ(first->font, Font::Times12);
  const System* s1 = b.r.score.tree().systems.head;
  ASSERT_EQ(b.r.score.tree().systems.count, 2);
  EXPECT_FALSE(s1->bar_count_reset);
  EXPECT_TRUE(s1->page_break);  // the first tune's last system
  EXPECT_TRUE(s1->next->bar_count_reset);
  EXPECT_EQ(s1->next->added_bar_count, 0);
  EXPECT_FALSE(s1->next->page_break);
  // The words go on the first note of the tune's last system that is no
  // grace note.
  EXPECT_EQ(notes[2]->draw_objects.tail->text, "Second stanza");
}

// A %%newpage after a tune without music comes too late for the system
// before that tune, which went to the file when it began: no page breaks.
TEST(TitleBlocks, NoPageBreakAfterATuneWithoutMusic) {
  Book b("X:1\nK:C\na\n\nX:2\n\n%%newpage\n\nX:3\nK:C\nb\n");
  ASSERT_EQ(b.r.score.tree().systems.count, 2);
  EXPECT_FALSE(b.r.score.tree().systems.head->page_break);
  EXPECT_FALSE(b.r.score.tree().systems.head->next->page_break);
}

// A tune of grace notes only has its title block on its first; a part
// label after the last note goes on that one; a tune without a note shows
// none of its texts (and gives none to the next tune).
TEST(TitleBlocks, TunesWithoutANoteThatIsNoGraceNote) {
  Book b("X:1\nT:Graces\nK:C\n{gab}[P:Z]\n\nX:2\nT:Nothing\nK:C\n\nX:3\nT:Third\nK:C\nc\n");
  const std::vector<const NoteObject*> notes = b.notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(Book::texts(notes[0]), (std::vector<std::string>{"X:1", "Graces"}));
  EXPECT_EQ(Book::texts(notes[2]), (std::vector<std::string>{"Z"}));
  EXPECT_EQ(Book::texts(notes[3]), (std::vector<std::string>{"X:3", "Third"}));
}

// A file of one tune: its title, second title line, composer and lyricist
// are the page's texts; in a score of one tune of a book (/S) the first
// note leaves them to the page, and shows no reference number.
TEST(TitleBlocks, PageTextsOfOneTune) {
  const std::string in = "X:3\nT:Abacus\nT:Reel\nC:Trad.\nA:Words by\nR:reel\nK:C\nc\n";
  Book one(in);
  EXPECT_EQ(one.r.score.tree().page.title, "Abacus");
  EXPECT_EQ(one.r.score.tree().page.subtitle, "Reel");
  EXPECT_EQ(one.r.score.tree().page.composer, "Trad.");
  EXPECT_EQ(one.r.score.tree().page.lyricist, "Words by");
  EXPECT_EQ(Book::texts(one.notes()[0]),
            (std::vector<std::string>{"X:3", "Abacus", "Reel", "Trad.", "Words by", "Rhythm: reel"}));
  Reader split(in, false, true);
  split.reader.~AbcReader();
  new (&split.reader) AbcReader(split.score, split.console, ConversionOptions{false, true, true}, split.warnings);
  split.reader.open(split.src);
  testutil::parse(split);
  EXPECT_EQ(split.score.tree().page.title, "Abacus");
  const NoteObject* first = split.score.tree().systems.head->staves.head->voices.head->note_objects.head->next;
  EXPECT_EQ(Book::texts(first), (std::vector<std::string>{"Rhythm: reel"}));  // its number is in its name
}

}  // namespace
}  // namespace brevane
