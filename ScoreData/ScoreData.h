// The score tree: score, systems, staves, voices, note objects and drawing
// objects, and the operations that append to it.
//
// The tree is a set of singly linked queues that only ever grow at the tail.
// Appending is driven by the current objects (the current system, staff and
// voice): each add_ operation appends under the current parent, creating a
// missing parent on the way, and the new node becomes current.  One ScoreData
// object holds one conversion's tree; it owns every node (in blocks of its
// arena, see NodePool) and frees them all when it goes.  The pointers between
// nodes never own anything.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "Failure.h"
#include "Inline.h"
#include "NodeArena.h"

namespace brevane {

// The numbers of every enumeration here are fixed: most of them are written
// into the score file as they are.

// What a note object is; the number is the object kind in the file.
enum class NoteObjectKind : uint8_t { Rest = 0, Chord = 1, Clef = 2, KeySignature = 3, Meter = 4, BarLine = 5, Slur = 6 };

// What a drawing object is, numbered as the score file numbers them.  The
// reader makes only texts, slurs (and ties), repeat endings and tuplet brackets.
enum class DrawObjectKind : uint8_t {
  Group = 0, Transposable = 1, Metafile = 2, SimpleText = 3, Text = 4, RectEllipse = 5, Line = 6,
  Polygon = 7, WavyLine = 8, Slur = 9, NoteLines = 10, Wedge = 11, RepeatEnding = 12,
  TupletBracket = 13, ChordSymbol = 14, Trill = 15,
  // Marks the extended reading leaves on a note for itself: a tie from it,
  // the note a wedge or trill line ends on, an articulation for it.  They
  // are resolved before the tune's systems are made and never written.
  TieMark = 200, WedgeEnd = 201, TrillEnd = 202, ArticulationMark = 203,
  Dropped = 205  // a wedge or trill line over no note, to be taken off its note
};

enum class BarLine : uint8_t { Single = 0, Double = 1, End = 2, RepeatEnd = 3, RepeatStart = 4, RepeatEndStart = 5 };

enum class Clef : uint8_t { Treble = 0, Tenor = 1, Bass = 2 };

// A clef as the score file writes it: form + 8 x line + 64 x octave, with the
// forms G 0, C 1 and F 2, the lines 0 (the top one) to 4 (the bottom one),
// and the octaves 0 (an octave up), 1 (none) and 2 (an octave down).
using ClefCode = uint8_t;
inline constexpr ClefCode kTrebleClef = 0x58;
// The codes of the three clefs above: the treble clef, and the two that the
// extended reading does not use (a mezzo-soprano clef and an F clef on the
// second line, which readers ignore).
inline constexpr ClefCode clef_code(Clef c) { return static_cast<ClefCode>(88 + static_cast<int>(c)); }

// The fonts a text can have, a face and a size each; they index the writer's
// font table.  MusicSymbols12 is the notation program's own symbol font.
// First and Last are rows of the table too, though the reader chooses
// neither: First is the font of a text object before one is set.  The bold
// fonts after Last are the extended reading's: a tune's title, its
// subtitles and section titles, and part labels.
enum class Font : uint8_t {
  First = 0, Times8 = 1, Times10 = 2, Times12 = 3, Arial6 = 4, Arial8 = 5, Arial10 = 6,
  Arial12 = 7, MusicSymbols12 = 8, Last = 9, TitleBold = 10, SubtitleBold = 11, LabelBold = 12
};
inline constexpr int kFontCount = static_cast<int>(Font::LabelBold) + 1;
// One of the fonts above (a value made from a number may be none).
inline constexpr bool known_font(Font f) { return static_cast<int>(f) < kFontCount; }

// The size of each font in 1/1000 point, as the score file gives it, by
// Font; the bold ones are the three after Last.
inline constexpr uint16_t kFontSizes[kFontCount] = {12000, 8000,  10000, 12000, 6000,  8000, 10000,
                                                    12000, 12000, 12000, 18000, 14000, 12000};
inline constexpr bool is_bold(Font f) { return f > Font::Last && known_font(f); }

enum class Gracing : uint8_t { Tilde = 0, Staccato = 1, Legato = 2, BowUp = 3, BowDown = 4 };

// A set of gracings: bit n for the gracing numbered n.
using GracingSet = uint8_t;

// The number of an enumeration value, as the file and the messages give it.
template <typename E>
constexpr auto number_of(E e) {
  return static_cast<std::underlying_type_t<E>>(e);
}

// The notes of one chord.  Entries 0 .. count-1 are meaningful: pitch[i] is
// the pitch number of the i-th head read (its low eight bits), alteration[i]
// its alteration value (16 + 8 per semitone).
struct ChordNotes {
  static constexpr int kMaxNotes = 8;
  int16_t count = 0;
  uint8_t pitch[kMaxNotes] = {};
  uint8_t alteration[kMaxNotes] = {};
};

// Raises the failure of a list that holds 32767 nodes already.
[[noreturn]] void fail_list_full(const char* what);

// Header of a singly linked list whose nodes are chained by their own `next`.
// Consumers walk it by `count` from `head`.
template <typename T>
struct Queue {
  T* head = nullptr;
  T* tail = nullptr;
  int16_t count = 0;

  void clear() {
    head = nullptr;
    tail = nullptr;
    count = 0;
  }
  // Links `node` at the tail.  A list holds at most 32767 nodes; `what`
  // names them in the failure (raised with the node linked already).
  void append(T* node, const char* what) {
    if (head == nullptr)
      head = node;
    else
      tail->next = node;
    tail = node;
    if (count == INT16_MAX) fail_list_full(what);
    ++count;
  }
  // The same for a list known to hold fewer than 32767 nodes.
  void append_in_room(T* node) {
    if (head == nullptr)
      head = node;
    else
      tail->next = node;
    tail = node;
    ++count;
  }
};

// One syllable of a chord's lyrics, in one verse.
struct Syllable {
  Syllable* next = nullptr;  // the chord's next syllable, of a later verse
  Syllable* last = nullptr;  // in a chord's first syllable: its last one, where the next is appended
  int16_t verse = 0;         // 0 for the first verse
  bool hyphen = false;       // a hyphen follows it
  bool extender = false;     // it is held over the following notes
  std::string text;          // at most 255 bytes
};

// Where the extended reading stacks a text of a note: in a row above the
// staff, below it, beside the note (left or right of it, in the rows from
// the staff's middle down), or at an offset of its own.
enum class TextPlace : uint8_t { Above = 0, Below = 1, Left = 2, Right = 3, Offset = 4 };

// A text, slur, repeat ending or tuplet bracket, attached to a rest or chord;
// the extended reading adds wedges (hairpins) and trill lines.
struct DrawObject {
  DrawObject* next = nullptr;
  DrawObjectKind kind = DrawObjectKind::Group;
  // A text: its font, alignment code, offset from the note, and the text
  // itself (at most 255 bytes).
  Font font = Font::First;
  int16_t align = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  std::string text;
  // One value each for the other kinds.  A text of the extended reading
  // has the room left free before its row (a stanza's first line) where
  // the lines have their span; a repeat ending of the extended reading has
  // its span (the notes after its first) and its last number (0: the same
  // as ending_number) where a tuplet bracket has its number.
  union {
    int16_t slur_span = 0;    // a slur, tie, wedge or trill line: how many note objects it spans
    int16_t row_space;        // a text
  };
  int16_t ending_number = 0;  // a repeat ending
  union {
    int16_t tuplet_number = 0;  // a tuplet bracket
    int16_t ending_last;        // a repeat ending
  };
  bool decrescendo = false;   // a wedge that closes (else it opens)
  uint8_t ending_flags = 1;   // a repeat ending: 1 left hook, 2 right hook, 8 every number shown
  int16_t articulation = 0;   // an articulation mark: the chord's articulation code
  // A text of the extended reading: where its row is stacked and its rank
  // there (rows are stacked from the staff outwards by rank, the lower
  // first); never written.
  TextPlace place = TextPlace::Above;
  uint8_t rank = 0;
};

// One entry of a voice: a rest, a chord (a single note is a chord of one) or
// a staff sign.  Each kind of object has fields of its own; fields of
// different kinds share their room (anonymous unions) where no object needs
// both, so only the fields of the object's own kind have meaning.  The small
// fields after the drawing-object queue sit in its padding: 64 bytes in all
// on a 64-bit machine.
struct NoteObject {
  NoteObject* next = nullptr;
  [[no_unique_address]] Queue<DrawObject> draw_objects;
  int16_t tuplet = 0;     // rests and chords: the tuplet code while a tuplet is open
  bool is_grace = false;  // rests and chords
  NoteObjectKind kind = NoteObjectKind::Rest;
  ChordNotes notes;       // a chord
  union {
    int16_t length = 0;        // a chord: in 1/256 of a whole note
    int16_t key_signature;     // a key signature: 7 + sharps, 7 - flats
    int16_t meter_numerator;   // a meter
    int16_t slur_length;       // a slur object: declared; nothing creates one
  };
  union {
    int16_t beam_mode = 0;       // a chord
    int16_t rest_length;         // a rest: in 1/256 of a whole note
    int16_t meter_denominator;   // a meter
  };
  union {
    int16_t articulation = 0;  // a chord
    BarLine bar_line;          // a bar line
    ClefCode clef;             // a clef
    bool alla_breve;           // a meter
    bool slur_begins;          // a slur object
    int16_t rest_measures;     // a rest: 0, or the bars of a multi-measure rest (extended reading)
  };
  union {
    GracingSet gracings = 0;  // a chord: emptied when the chord is added
    uint8_t tremolo;          // a chord of the extended reading: its tremolo strokes (1 slashes a grace note)
    bool rest_invisible;      // a rest of the extended reading that takes its time unseen
  };
  // A chord, in the extended reading: 2 tied to the next chord, 1 tied from
  // the previous one, 0 neither; and its syllables, verse by verse.
  uint8_t tie = 0;
  Syllable* syllables = nullptr;
};

struct Voice {
  Queue<NoteObject> note_objects;
  Voice* next = nullptr;
};

struct Staff {
  Queue<Voice> voices;
  Staff* next = nullptr;
  int16_t top_distance = 0;  // room above the staff, in the file's units
  uint8_t layout = 0;        // the staff layout it takes: its position in the score
  // The meter in force for the staff.
  int16_t meter_numerator = 0;
  int16_t meter_denominator = 0;
  bool alla_breve = false;
};

// Where in the input the reader found a staff or note object that the score
// file may not be able to hold (a meter numerator above a byte, more than 255
// drawing objects on one note): a failure of the writer there names it.
struct SourcePlace {
  const void* node;
  int line;  // 1-based
  int column;
};

// One system: one line of the printed score.
struct System {
  Queue<Staff> staves;
  System* next = nullptr;
  int16_t tempo = 120;
  int16_t beam_mode = 2;
  // The extended reading: the bar count starts again here (a tune's first
  // system), with `added_bar_count` added; the page breaks after it.
  int16_t added_bar_count = 0;
  bool bar_count_reset = false;
  bool page_break = false;
  std::vector<SourcePlace> places;  // empty but for such nodes

  // The place last noted for `node`, or nullptr.
  const SourcePlace* place_of(const void* node) const {
    for (size_t i = places.size(); i-- > 0;)
      if (places[i].node == node) return &places[i];
    return nullptr;
  }
};

// A staff position of the score: the part's name and short name, its sound
// (MIDI program, transposition in semitones), a percussion staff, and its
// lines (0: five, as every staff has unless told).
struct StaffLayout {
  std::string name;
  std::string abbreviation;
  int16_t program = 0;
  int16_t transposition = 0;
  bool percussion = false;
  int16_t staff_lines = 0;
};

// A bracket over the staff positions from .. to (a brace where `brace`, else
// a square bracket).
struct StaffBracket {
  int16_t from = 0;
  int16_t to = 0;
  bool brace = false;
};

// The texts of the score's page: title (and its second line, a subtitle),
// composer, lyricist.
struct PageTexts {
  std::string title;
  std::string composer;
  std::string lyricist;
  std::string subtitle;
};

struct Score {
  Queue<System> systems;
  // The extended reading sets one layout per staff position the score uses,
  // the brackets over them and the page's texts.  With no layouts the file
  // has the three plain ones, "Stave 1" to "Stave 3", and no page texts.
  std::vector<StaffLayout> staff_layouts;
  std::vector<StaffBracket> brackets;
  PageTexts page;
};

// Nodes of one type, taken from the score's arena in blocks.  Addresses stay
// valid until reset() or the pool's end.  Each node is constructed when it is
// handed out, never before; reset() destroys them all and hands out the same
// memory again.
template <typename T>
class NodePool {
 public:
  explicit NodePool(NodeArena& arena) : arena_(arena) {}
  ~NodePool() {
    if (next_ != first_) destroy_all();
  }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  BREVANE_INLINE T* make() {
    if (next_ == end_) next_block();
    ++count_;
    return new (next_++) T;
  }
  // The first block, where there is one, is handed out again at once, so
  // that the first make() after a reset takes no new block.  A pool of
  // nodes with a destructor that handed out none since its last reset (or
  // ever) is left as it is; one that is still in its first block, as most
  // are, keeps its end.
  void reset() {
    if constexpr (kDestroy) {
      if (next_ == first_) return;
      destroy_all();
    }
    if (used_blocks_ > 1) [[unlikely]] {
      used_blocks_ = 1;
      end_ = first_ + kBlock;
    }
    next_ = first_;
  }
  // The nodes handed out since the pool began, resets included.
  size_t size() const { return count_; }

 private:
  static constexpr size_t kBlock = 256;
  static constexpr bool kDestroy = !std::is_trivially_destructible_v<T>;
  // Once every kBlock nodes: out of the common path.
  [[gnu::noinline]] void next_block() {
    if (used_blocks_ == blocks_.size()) {
      if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 16);
      blocks_.push_back(static_cast<T*>(arena_.allocate(kBlock * sizeof(T), alignof(T))));  // cannot fail: the room is there
      first_ = blocks_[0];
    }
    next_ = blocks_[used_blocks_++];
    end_ = next_ + kBlock;
  }
  // Every block before the last one used is full; the last one is used up
  // to next_, and holds a node at least: the caller has seen that next_ is
  // not first_.  The bounds are read before any node goes, since a node's
  // destructor could, for all the compiler knows, change the pool.
  void destroy_all() {
    if constexpr (kDestroy) {
      if (used_blocks_ <= 1) {  // the nodes of the first block, where there is one
        destroy(first_, next_);
        return;
      }
      T* const* const blocks = blocks_.data();
      const size_t last = used_blocks_ - 1;
      T* const last_end = next_;
      for (size_t b = 0; b < last; ++b) destroy(blocks[b], blocks[b] + kBlock);
      destroy(blocks[last], last_end);
    }
  }
  // The nodes from `first` to `end`, one at least, the last one first.
  static void destroy(T* first, T* end) {
    T* n = end;
    do (--n)->~T();
    while (n != first);
  }
  NodeArena& arena_;
  std::vector<T*> blocks_;  // every block taken from the arena, in the order they are used
  size_t used_blocks_ = 0;
  T* first_ = nullptr;  // blocks_[0], once there is one
  T* next_ = nullptr;
  T* end_ = nullptr;
  size_t count_ = 0;
};

// Takes each system of a score once it is complete: when the next one
// begins, and the last one when the score is finished.
class SystemConsumer {
 public:
  virtual ~SystemConsumer() = default;
  virtual void take(const System& system) = 0;
};

// One conversion's score model: the tree, its current objects and the
// drawing objects waiting for the next rest or chord.
//
// A score model made with a SystemConsumer keeps only the system being
// read: each finished system is handed to the consumer and its nodes are
// used again for the next one.  Without one it keeps the whole tree.
class ScoreData {
 public:
  ScoreData() = default;
  explicit ScoreData(SystemConsumer& consumer) : consumer_(&consumer) {}
  ScoreData(const ScoreData&) = delete;
  ScoreData& operator=(const ScoreData&) = delete;

  // Appending under the current parents (creating missing ones first).
  void add_system();
  void add_staff(int16_t top_distance);
  void add_voice();
  // A new system with one staff and its voice, which starts with the clef
  // `clef`, as a system of the plain reading starts.
  void add_system_with_voice(int16_t top_distance, ClefCode clef);

  // One per kind of note object; the new object becomes the last note object.
  NoteObject& add_rest(int16_t length);
  NoteObject& add_bar_line(BarLine kind);
  NoteObject& add_meter(int16_t numerator, int16_t denominator, bool alla_breve);
  NoteObject& add_key_signature(int16_t key);
  NoteObject& add_clef(Clef clef);
  NoteObject& add_clef(ClefCode code);
  NoteObject& add_chord(const ChordNotes& notes, int16_t length, bool is_grace);
  // The same for a chord of one note (its pitch and alteration bytes) that
  // is no grace note, in the current voice `v`, which the caller knows to
  // have room for it.
  NoteObject& add_note_in_room(Voice& v, uint8_t pitch, uint8_t alteration, int16_t length);

  // A new drawing object at the end of the pending queue, and one at the
  // end of the objects of `o` (the extended reading's, once a voice is read).
  DrawObject& add_draw_object(DrawObjectKind kind);
  // The same where the caller knows the queue to hold fewer than 32767.
  DrawObject& add_draw_object_in_room(DrawObjectKind kind);
  DrawObject& add_draw_object_to(NoteObject& o, DrawObjectKind kind);
  // Hands the whole pending queue (if not empty) to `o`, replacing o's list.
  void attach_pending_draw_objects(NoteObject* o) {
    if (pending_draw_objects_.count > 0 && o != nullptr) [[unlikely]] hand_pending_draw_objects_to(o);
  }
  // Takes the pending objects from `from` on (none where it is null or not
  // pending) out of the queue, and gives them as a list of their own; and
  // hands such a list to `o` after its own objects.
  Queue<DrawObject> split_pending_draw_objects(DrawObject* from);
  void attach_draw_objects(NoteObject* o, const Queue<DrawObject>& more);

  // A new syllable at the end of the syllables of `chord`.
  Syllable& add_syllable(NoteObject& chord);

  // The parts of the score outside its systems (layouts, brackets, page).
  Score& score_parts() { return score_; }

  // A voice of no staff yet: the extended reading gathers each voice's lines
  // apart and puts them into their systems at the end of the tune.  Notes
  // go to the voice made current with use_voice(); attach_voice() gives it
  // to the current staff.  While nodes are held, the systems handed to the
  // consumer keep their nodes, so that voices gathered for later systems
  // stay; the first system handed on after release_nodes() frees them all.
  Voice* make_voice();
  void use_voice(Voice* v) { current_voice_ = v; }
  void attach_voice(Voice* v);
  void hold_nodes() {
    holding_ = true;
    gathering_ = true;
  }
  void release_nodes() {
    holding_ = false;
    held_places_.clear();
  }

  // Notes where in the input `node`, a staff or note object of the current
  // system that the score file may not hold, comes from.  A node read while
  // there is no current system (voices gathered apart) is noted for every
  // system made until the nodes are released (the first few such nodes: the
  // writer fails at the first of them it meets).
  void note_place(const void* node, int line, int column);

  // The extended reading's marks on systems still to come or still here:
  // the next system added starts the bar count again; the page breaks
  // after system `number` (counted from 1 over the whole score, as
  // system_count() counts them) where that is the current system or one
  // still to come.
  void restart_bar_count_at_next_system() { restart_bar_count_ = true; }
  void break_page_after(int number);

  // Hands the last system to the consumer (if any).
  void finish();

  // The whole tree; with a consumer, only the system being read.
  const Score& tree() const { return score_; }
  // The systems added so far.
  int system_count() const { return system_count_; }
  // The last system, staff and voice appended; a new system has no current
  // staff or voice until one is added.  nullptr where there is none.
  System* current_system() const { return current_system_; }
  Staff* current_staff() const { return current_staff_; }
  Voice* current_voice() const { return current_voice_; }
  // The last note object appended, in whatever voice (a new system does not
  // change it, unless the older system went to the consumer); nullptr
  // before the first.
  NoteObject* last_note_object() const { return last_note_object_; }
  const Queue<DrawObject>& pending_draw_objects() const { return pending_draw_objects_; }

  size_t note_object_count() const { return note_objects_.size(); }
  size_t draw_object_count() const { return draw_objects_a_.size() + draw_objects_b_.size(); }
  // The memory the tree takes: the node blocks handed out so far, and the
  // texts that do not fit inside their drawing object.
  size_t tree_bytes() const;

 private:
  NoteObject& add_note_object();
  // A staff under the current system and a voice under the current staff,
  // which are there.
  void append_staff(int16_t top_distance);
  void append_voice();
  // A clef in the current voice, which is there.
  NoteObject& append_clef(ClefCode code);
  // What waits for the next system (the places noted while voices were
  // gathered, a fresh bar count, a page break after it) goes to `s`, the new
  // current one.
  [[gnu::noinline]] void take_what_waits_for_system(System& s);
  void hand_pending_draw_objects_to(NoteObject* o);
  // Hands the current system to the consumer and frees its nodes, but for
  // the drawing objects still waiting for a note, which stay where they are.
  void hand_on_current_system();

  NodeArena arena_;  // first: the pools take their blocks from it
  NodePool<System> systems_{arena_};
  NodePool<Staff> staves_{arena_};
  NodePool<Voice> voices_{arena_};
  NodePool<NoteObject> note_objects_{arena_};
  // Drawing objects come from two pools, so that those still waiting for a
  // note when a system is handed on stay where they are: new ones are taken
  // from the fresh pool, and the held pool keeps the nodes made before the
  // last system whose notes received drawing objects.  A pool is emptied
  // only once none of its nodes waits any more.
  NodePool<DrawObject> draw_objects_a_{arena_};
  NodePool<DrawObject> draw_objects_b_{arena_};
  NodePool<DrawObject>* fresh_draw_objects_ = &draw_objects_a_;
  NodePool<DrawObject>* held_draw_objects_ = &draw_objects_b_;

  Score score_;
  System* current_system_ = nullptr;
  Staff* current_staff_ = nullptr;
  Voice* current_voice_ = nullptr;
  NoteObject* last_note_object_ = nullptr;
  Queue<DrawObject> pending_draw_objects_;  // waiting for the next rest or chord

  NodePool<Syllable> syllables_{arena_};

  SystemConsumer* consumer_ = nullptr;
  bool holding_ = false;
  std::vector<SourcePlace> held_places_;
  bool gathering_ = false;  // voices are gathered apart: the current system, if any, is an earlier one
  int system_count_ = 0;
  bool restart_bar_count_ = false;
  std::vector<int> page_breaks_;  // the numbers of systems still to come that the page breaks after
  bool attached_in_system_ = false;  // the current system's notes have received drawing objects
};

// Appending a note object, a bar line and a chord runs for every note read: inline.
BREVANE_INLINE NoteObject& ScoreData::add_note_object() {
  if (current_voice_ == nullptr) add_voice();
  NoteObject* o = note_objects_.make();  // its drawing-object queue starts empty
  current_voice_->note_objects.append(o, "notes and signs in one system");
  last_note_object_ = o;
  return *o;
}

// Most chord names go to their note here.
inline void ScoreData::hand_pending_draw_objects_to(NoteObject* o) {
  o->draw_objects = pending_draw_objects_;  // the nodes change owner, nothing is copied
  pending_draw_objects_.clear();
  attached_in_system_ = true;
}

// Every text, slur and bracket read waits for its note here: inline too.
inline DrawObject& ScoreData::add_draw_object(DrawObjectKind kind) {
  DrawObject* d = fresh_draw_objects_->make();
  d->kind = kind;
  pending_draw_objects_.append(d, "texts, slurs and brackets waiting for a note");
  return *d;
}

inline DrawObject& ScoreData::add_draw_object_in_room(DrawObjectKind kind) {
  DrawObject* d = fresh_draw_objects_->make();
  d->kind = kind;
  pending_draw_objects_.append_in_room(d);
  return *d;
}

BREVANE_INLINE NoteObject& ScoreData::add_bar_line(BarLine kind) {
  NoteObject& o = add_note_object();
  o.kind = NoteObjectKind::BarLine;
  o.bar_line = kind;
  return o;
}

BREVANE_INLINE NoteObject& ScoreData::add_chord(const ChordNotes& notes, int16_t length, bool is_grace) {
  NoteObject& o = add_note_object();
  // `notes` cannot be part of the new object, so it is copied straight in.  A
  // fresh object has gracings, beam mode and articulation at 0 already.
  o.kind = NoteObjectKind::Chord;
  o.notes = notes;
  o.length = length;
  o.is_grace = is_grace;
  return o;
}

BREVANE_INLINE NoteObject& ScoreData::add_note_in_room(Voice& v, uint8_t pitch, uint8_t alteration, int16_t length) {
  NoteObject* o = note_objects_.make();
  o->kind = NoteObjectKind::Chord;
  o->notes.count = 1;
  // The chord's first head, the other entries 0, each row in one store.
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t pitch_row = pitch, alteration_row = alteration;
    static_assert(sizeof o->notes.pitch == sizeof pitch_row && sizeof o->notes.alteration == sizeof alteration_row);
    std::memcpy(o->notes.pitch, &pitch_row, sizeof pitch_row);
    std::memcpy(o->notes.alteration, &alteration_row, sizeof alteration_row);
  } else {
    o->notes.pitch[0] = pitch;
    o->notes.alteration[0] = alteration;
  }
  o->length = length;
  v.note_objects.append_in_room(o);
  last_note_object_ = o;
  return *o;
}

}  // namespace brevane
