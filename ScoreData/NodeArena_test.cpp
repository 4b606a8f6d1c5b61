// The node arena and the node pools on it: memory handed out is aligned,
// never shared and stays valid; pools construct and destroy their nodes.
#include "ScoreData/NodeArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ScoreData/ScoreData.h"

namespace brevane {
namespace {

TEST(NodeArena, BlocksAreAlignedDisjointAndKeepTheirBytes) {
  NodeArena arena;
  struct Block {
    unsigned char* p;
    size_t n;
    unsigned char fill;
  };
  std::vector<Block> blocks;
  size_t total = 0;
  // Sizes from 1 byte to past the largest chunk (8 MiB), alignments 1 to 64.
  const size_t sizes[] = {1, 3, 8, 24, 56, 100, 4096, 70000};
  for (int round = 0; round < 300; ++round) {
    size_t n = sizes[round % 8] + static_cast<size_t>(round % 7);
    if (round == 100) n = size_t{3} << 20;
    if (round == 200) n = size_t{9} << 20;
    const size_t align = size_t{1} << (round % 7);
    auto* p = static_cast<unsigned char*>(arena.allocate(n, align));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << n << " " << align;
    const auto fill = static_cast<unsigned char>(round * 37 + 1);
    std::memset(p, fill, n);
    blocks.push_back({p, n, fill});
    total += n;
  }
  for (const Block& b : blocks)
    for (size_t i = 0; i < b.n; i += (b.n > 4096 ? 997 : 1)) ASSERT_EQ(b.p[i], b.fill);
  for (size_t i = 0; i + 1 < blocks.size(); ++i)
    for (size_t j = i + 1; j < blocks.size(); ++j)
      ASSERT_TRUE(blocks[i].p + blocks[i].n <= blocks[j].p || blocks[j].p + blocks[j].n <= blocks[i].p);
  EXPECT_GE(arena.used(), total);
  EXPECT_GE(arena.reserved(), arena.used());
}

// Counts constructions and destructions.
struct Counted {
  static int alive;
  std::string text = "node";  // not trivially destructible
  int value = 7;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(NodePool, ConstructsOnDemandAndDestroysEveryNode) {
  {
    NodeArena arena;
    NodePool<Counted> pool(arena);
    std::vector<Counted*> nodes;
    for (int i = 0; i < 600; ++i) {  // more than two blocks
      Counted* c = pool.make();
      EXPECT_EQ(c->value, 7);
      EXPECT_EQ(c->text, "node");
      c->value = i;
      nodes.push_back(c);
    }
    EXPECT_EQ(Counted::alive, 600);
    EXPECT_EQ(pool.size(), 600u);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(nodes[i]->value, i);
  }
  EXPECT_EQ(Counted::alive, 0);
}

// A reset destroys the nodes handed out since the last one, whether they
// fill part of the first block or several, and hands out the first node's
// memory again; a reset with none handed out since changes nothing.
TEST(NodePool, ResetDestroysTheNodesSinceTheLastOneAndStartsAgain) {
  NodeArena arena;
  NodePool<Counted> pool(arena);
  pool.reset();  // before any block
  Counted* first = pool.make();
  for (int made : {1, 3, 600, 256, 257, 0, 0, 2}) {
    while (Counted::alive < made) pool.make();
    EXPECT_EQ(Counted::alive, made);
    pool.reset();
    EXPECT_EQ(Counted::alive, 0);
    Counted* again = pool.make();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->text, "node");
    pool.reset();
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(NodePool, ScoreNodesStartFromTheirInitialValues) {
  ScoreData s;
  for (int i = 0; i < 300; ++i) s.add_bar_line(BarLine::Single);
  s.add_chord(ChordNotes{}, 64, false);
  const NoteObject& c = *s.last_note_object();
  EXPECT_EQ(c.next, nullptr);
  EXPECT_EQ(c.draw_objects.head, nullptr);
  EXPECT_EQ(c.draw_objects.count, 0);
  EXPECT_EQ(c.tuplet, 0);
  EXPECT_EQ(c.length, 64);
  EXPECT_EQ(s.note_object_count(), 301u);
  EXPECT_GE(s.tree_bytes(), 301 * sizeof(NoteObject));
}

// The small fields of a note object sit in the padding of its drawing-object
// queue: handing the queue over must leave them as they were.
TEST(NoteObject, HandingOverDrawingObjectsKeepsTheFieldsBesideTheQueue) {
  ScoreData s;
  ChordNotes notes;
  notes.count = 1;
  s.add_chord(notes, 32, true);
  NoteObject* chord = s.last_note_object();
  chord->tuplet = -2;
  s.add_draw_object(DrawObjectKind::Slur);
  s.add_draw_object(DrawObjectKind::TupletBracket);
  s.attach_pending_draw_objects(chord);
  EXPECT_EQ(chord->draw_objects.count, 2);
  EXPECT_EQ(chord->tuplet, -2);
  EXPECT_TRUE(chord->is_grace);
  EXPECT_EQ(chord->kind, NoteObjectKind::Chord);
  EXPECT_EQ(chord->notes.count, 1);
  Queue<DrawObject> empty;
  chord->draw_objects = empty;
  EXPECT_EQ(chord->tuplet, -2);
  EXPECT_TRUE(chord->is_grace);
  EXPECT_EQ(chord->kind, NoteObjectKind::Chord);
}

}  // namespace
}  // namespace brevane
