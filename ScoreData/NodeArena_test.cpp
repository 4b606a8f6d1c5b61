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
      Counted* c = pool.NEW();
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

TEST(NodePool, ScoreNodesStartFromTheirInitialValues) {
  ScoreData s;
  for (int i = 0; i < 300; ++i) s.ADDBAR(BAR_SINGLE);
  s.ADDCHORD(TNOTEARRAY{}, 64, false);
  const TNOTEOBJECT& c = *s.PACTNOTEOBJECT;
  EXPECT_EQ(c.NEXT, nullptr);
  EXPECT_EQ(c.QDRAWOBJECTS.HEAD, nullptr);
  EXPECT_EQ(c.QDRAWOBJECTS.COUNT, 0);
  EXPECT_EQ(c.TUPLET, 0);
  EXPECT_EQ(c.NOTELENGTH, 64);
  EXPECT_EQ(s.note_object_count(), 301u);
  EXPECT_GE(s.tree_bytes(), 301 * sizeof(TNOTEOBJECT));
}

// The small fields of a note object sit in the padding of its drawing-object
// queue: handing the queue over must leave them as they were.
TEST(NoteObject, HandingOverDrawingObjectsKeepsTheFieldsBesideTheQueue) {
  ScoreData s;
  TNOTEARRAY notes;
  notes.COUNT = 1;
  s.ADDCHORD(notes, 32, true);
  PNOTEOBJECT chord = s.PACTNOTEOBJECT;
  chord->TUPLET = -2;
  s.ADDDRAWOBJECT(T_SLUROBJ);
  s.ADDDRAWOBJECT(T_BRACKETOBJ);
  s.APPLYDRAWOBJECTS(chord);
  EXPECT_EQ(chord->QDRAWOBJECTS.COUNT, 2);
  EXPECT_EQ(chord->TUPLET, -2);
  EXPECT_TRUE(chord->GRACENOTE);
  EXPECT_EQ(chord->NOTETYP, NO_CHORD);
  EXPECT_EQ(chord->NOTEBASE.COUNT, 1);
  TQUEUE<TDRAWOBJECT> empty;
  chord->QDRAWOBJECTS = empty;
  EXPECT_EQ(chord->TUPLET, -2);
  EXPECT_TRUE(chord->GRACENOTE);
  EXPECT_EQ(chord->NOTETYP, NO_CHORD);
}

}  // namespace
}  // namespace brevane
