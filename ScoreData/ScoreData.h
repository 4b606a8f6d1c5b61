// The score tree: score, systems, staves, voices, note objects and drawing
// objects, and the operations that append to it.
//
// The tree is a set of singly linked queues that only ever grow at the tail.
// Appending is driven by the current-object pointers (PACTSYSTEM ...): each
// ADD operation appends under the current parent and creates a missing parent
// on the way.  One ScoreData object holds one conversion's tree; it owns every
// node (in blocks of its arena, see NodePool) and frees them all when it goes.  The P...
// pointers never own anything.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "Failure.h"
#include "Inline.h"
#include "NodeArena.h"

namespace brevane {

// Ordinals are fixed: several of them are written into the score file as they are.
enum TNOTEOBJECTTYP : uint8_t { NO_REST = 0, NO_CHORD = 1, NO_CLEF = 2, NO_KEY = 3, NO_METER = 4, NO_BAR = 5, NO_SLUR = 6 };

enum TYPDRAWOBJECT : uint8_t {
  T_GROUPOBJ = 0, T_TRANSPOSABLEOBJ = 1, T_METAFILEOBJ = 2, T_SIMPLETEXTOBJ = 3, T_TEXTOBJ = 4,
  T_RECTELLIPSEOBJ = 5, T_LINEOBJ = 6, T_POLYGONOBJ = 7, T_WAVYLINEOBJ = 8, T_SLUROBJ = 9,
  T_NOTELINESOBJ = 10, T_WEDGEOBJ = 11, T_VOLTAOBJ = 12, T_BRACKETOBJ = 13, T_GUITAROBJ = 14, T_TRILLOBJ = 15
};

enum TBAR : uint8_t { BAR_SINGLE = 0, BAR_DOUBLE = 1, BAR_END = 2, BAR_REPEND = 3, BAR_REPSTART = 4, BAR_REPENDSTART = 5 };

enum TCLEF : uint8_t { SOPRAN = 0, TENOR = 1, BASS = 2 };

enum TFONT : uint8_t {
  FIRSTFONT = 0, TIMES_08 = 1, TIMES_10 = 2, TIMES_12 = 3, ARIAL_06 = 4, ARIAL_08 = 5, ARIAL_10 = 6,
  ARIAL_12 = 7, CAPELLA_12 = 8, LASTFONT = 9
};

enum TGRACINGS : uint8_t { TILDE = 0, STACCATO = 1, LEGATO = 2, BOWUP = 3, BOWDOWN = 4 };

// A set of TGRACINGS: bit n for ordinal n.
using TGRACINGSET = uint8_t;

struct TSYSTEM;
struct TSTAVE;
struct TVOICE;
struct TNOTEOBJECT;
struct TDRAWOBJECT;
using PSYSTEM = TSYSTEM*;
using PSTAVE = TSTAVE*;
using PVOICE = TVOICE*;
using PNOTEOBJECT = TNOTEOBJECT*;
using PDRAWOBJECT = TDRAWOBJECT*;

// The notes of one chord.  Entries 0 .. COUNT-1 are meaningful: NOTE[i] is the
// pitch number of the i-th head read (its low eight bits), ACC[i] its
// alteration value.
struct TNOTEARRAY {
  int16_t COUNT = 0;
  uint8_t NOTE[8] = {};
  uint8_t ACC[8] = {};
};

// Raises the failure of a list that holds 32767 nodes already.
[[noreturn]] void fail_list_full(const char* what);

// Header of a singly linked list whose nodes are chained by their own NEXT.
// Consumers walk it by COUNT from HEAD.
template <typename T>
struct TQUEUE {
  T* HEAD = nullptr;
  T* TAIL = nullptr;
  int16_t COUNT = 0;

  void INIT() {
    HEAD = nullptr;
    TAIL = nullptr;
    COUNT = 0;
  }
  // A list holds at most 32767 nodes; `what` names them in the failure.
  void INCCOUNT(const char* what) {
    if (COUNT == INT16_MAX) fail_list_full(what);
    ++COUNT;
  }
  // The four steps of every append: link, move the tail, count.
  void APPEND(T* node, const char* what) {
    if (HEAD == nullptr)
      HEAD = node;
    else
      TAIL->NEXT = node;
    TAIL = node;
    INCCOUNT(what);
  }
};

struct TDRAWOBJECT {
  PDRAWOBJECT NEXT = nullptr;
  TYPDRAWOBJECT TYP = T_GROUPOBJ;
  // T_SIMPLETEXTOBJ
  TFONT STFONTINDEX = FIRSTFONT;
  int16_t STALIGN = 0;
  int16_t STDX = 0;
  int16_t STDY = 0;
  std::string STSTRING;  // at most 255 bytes
  // T_SLUROBJ, T_VOLTAOBJ, T_BRACKETOBJ (one value each)
  int16_t NNOTES = 0;
  int16_t VOLTANUMBER = 0;
  int16_t BNUMBER = 0;
};

// Each kind of object has fields of its own; fields of different kinds share
// their room (anonymous unions) where no object needs both, so only the
// fields of the object's own kind have meaning.  The small fields after the
// drawing-object queue sit in its padding: 56 bytes in all on a 64-bit
// machine.
struct TNOTEOBJECT {
  PNOTEOBJECT NEXT = nullptr;
  [[no_unique_address]] TQUEUE<TDRAWOBJECT> QDRAWOBJECTS;
  int16_t TUPLET = 0;     // rests and chords
  bool GRACENOTE = false; // rests and chords
  TNOTEOBJECTTYP NOTETYP = NO_REST;
  TNOTEARRAY NOTEBASE;    // NO_CHORD
  union {
    int16_t NOTELENGTH = 0;  // NO_CHORD
    int16_t KEY;             // NO_KEY
    int16_t MULT;            // NO_METER
    int16_t SLURLENGTH;      // NO_SLUR: declared; nothing creates such an object
  };
  union {
    int16_t BEAMMODE = 0;  // NO_CHORD
    int16_t RESTLENGTH;    // NO_REST
    int16_t QUOT;          // NO_METER
  };
  union {
    int16_t ARTICULATION = 0;  // NO_CHORD
    TBAR BAR;                  // NO_BAR
    TCLEF CLEF;                // NO_CLEF
    bool ALLABREVE;            // NO_METER
    bool SLURBEGIN;            // NO_SLUR
  };
  TGRACINGSET NOTEGRACING = 0;  // NO_CHORD: emptied when the chord is added
};

struct TVOICE {
  TQUEUE<TNOTEOBJECT> QNOTEOBJECT;
  PVOICE NEXT = nullptr;
  void INIT() {
    QNOTEOBJECT.INIT();
    NEXT = nullptr;
  }
};

struct TSTAVE {
  TQUEUE<TVOICE> QVOICE;
  PSTAVE NEXT = nullptr;
  int16_t TOPDIST = 0;
  int16_t MULT = 0;
  int16_t QUOT = 0;
  bool ALLABREVE = false;
  void INIT() {
    QVOICE.INIT();
    NEXT = nullptr;
    TOPDIST = 0;
  }
};

struct TSYSTEM {
  TQUEUE<TSTAVE> QSTAVE;
  PSYSTEM NEXT = nullptr;
  int16_t TEMPO = 120;
  int16_t BEAMMODE = 2;
  void INIT() {
    QSTAVE.INIT();
    NEXT = nullptr;
    TEMPO = 120;
    BEAMMODE = 2;
  }
};

struct TSCORE {
  TQUEUE<TSYSTEM> QSYSTEM;
  void INIT() { QSYSTEM.INIT(); }
};

// Nodes of one type, taken from the score's arena in blocks and given up
// with it.  Addresses stay valid for the pool's lifetime.  Each node is
// constructed when it is handed out, never before.
template <typename T>
class NodePool {
 public:
  explicit NodePool(NodeArena& arena) : arena_(arena) {}
  ~NodePool() {
    if constexpr (kDestroy) {
      for (size_t b = 0; b < blocks_.size(); ++b) {
        T* first = blocks_[b];
        T* last = b + 1 == blocks_.size() ? next_ : first + kBlock;
        for (T* n = first; n != last; ++n) n->~T();
      }
    }
  }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  BREVANE_INLINE T* NEW() {
    if (next_ == end_) refill();
    ++count_;
    return new (next_++) T;
  }
  size_t size() const { return count_; }

 private:
  static constexpr size_t kBlock = 256;
  static constexpr bool kDestroy = !std::is_trivially_destructible_v<T>;
  void refill() {
    if constexpr (kDestroy) {
      if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 16);
    }
    next_ = static_cast<T*>(arena_.allocate(kBlock * sizeof(T), alignof(T)));
    end_ = next_ + kBlock;
    if constexpr (kDestroy) blocks_.push_back(next_);  // cannot fail: the room is there
  }
  NodeArena& arena_;
  std::vector<T*> blocks_;  // the start of every block, for the destructors (if any)
  T* next_ = nullptr;
  T* end_ = nullptr;
  size_t count_ = 0;
};

// One conversion's score model: the tree, the current-object pointers, the
// pending drawing objects, the writer's font table and the debug flag.
class ScoreData {
 public:
  ScoreData() = default;
  ScoreData(const ScoreData&) = delete;
  ScoreData& operator=(const ScoreData&) = delete;

  TSCORE VSCORE;
  PSYSTEM PACTSYSTEM = nullptr;
  PSTAVE PACTSTAVE = nullptr;
  PVOICE PACTVOICE = nullptr;
  PNOTEOBJECT PACTNOTEOBJECT = nullptr;
  PDRAWOBJECT PACTDRAWOBJECT = nullptr;
  TQUEUE<TDRAWOBJECT> QTEMPDRAWOBJECTS;  // waiting for the next rest or chord
  int16_t FONTINDEXUSED[LASTFONT + 1] = {};
  int16_t FONTCOUNT = 0;
  int16_t FONTTYP = 0;
  bool DEBUGMODE = false;

  // Appending under the current parents (creating missing ones first).
  void ADDSYSTEM();
  void ADDSTAVE(int16_t DIST);
  void ADDVOICE();
  void ADDNOTEOBJECT();

  // One per kind of note object; the new object becomes PACTNOTEOBJECT.
  void ADDREST(int16_t LEN);
  void ADDBAR(TBAR TYP);
  void ADDMETER(int16_t M, int16_t Q, bool AB);
  void ADDKEY(int16_t KEY);
  void ADDCLEF(TCLEF CLEF);
  void ADDCHORD(const TNOTEARRAY& NOTE, int16_t LEN, bool GRACE);

  // A new drawing object at the end of the pending queue; it becomes PACTDRAWOBJECT.
  void ADDDRAWOBJECT(TYPDRAWOBJECT TYP);
  // Hands the whole pending queue (if not empty) to O, replacing O's list.
  void APPLYDRAWOBJECTS(PNOTEOBJECT O);

  size_t note_object_count() const { return noteobjects_.size(); }
  size_t draw_object_count() const { return drawobjects_.size(); }
  // The memory the tree takes: the node blocks handed out so far, and the
  // texts that do not fit inside their drawing object.
  size_t tree_bytes() const;

 private:
  NodeArena arena_;  // first: the pools take their blocks from it
  NodePool<TSYSTEM> systems_{arena_};
  NodePool<TSTAVE> staves_{arena_};
  NodePool<TVOICE> voices_{arena_};
  NodePool<TNOTEOBJECT> noteobjects_{arena_};
  NodePool<TDRAWOBJECT> drawobjects_{arena_};
};

// Appending a note object, a bar and a chord runs for every note read: inline.
BREVANE_INLINE void ScoreData::ADDNOTEOBJECT() {
  if (PACTVOICE == nullptr) ADDVOICE();
  PNOTEOBJECT o = noteobjects_.NEW();  // its drawing-object queue starts empty
  PACTVOICE->QNOTEOBJECT.APPEND(o, "notes and signs in one system");
  PACTNOTEOBJECT = o;
}

BREVANE_INLINE void ScoreData::ADDBAR(TBAR TYP) {
  ADDNOTEOBJECT();
  PACTNOTEOBJECT->NOTETYP = NO_BAR;
  PACTNOTEOBJECT->BAR = TYP;
}

BREVANE_INLINE void ScoreData::ADDCHORD(const TNOTEARRAY& NOTE, int16_t LEN, bool GRACE) {
  ADDNOTEOBJECT();
  // NOTE cannot be part of the new object, so it is copied straight in.  A
  // fresh object has NOTEGRACING, BEAMMODE and ARTICULATION at 0 already.
  TNOTEOBJECT& o = *PACTNOTEOBJECT;
  o.NOTETYP = NO_CHORD;
  o.NOTEBASE = NOTE;
  o.NOTELENGTH = LEN;
  o.GRACENOTE = GRACE;
}

}  // namespace brevane
