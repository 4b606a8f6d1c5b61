// Bytes kept in memory in blocks of their own, for output whose size is not
// known before its end (a score written system by system): nothing is copied
// or zeroed as it grows, and no block is larger than it needs to be by more
// than the block size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ByteSink.h"

namespace brevane {

class BlockSink : public ByteSink {
 public:
  BlockSink() = default;
  size_t size() const { return done_ + static_cast<size_t>(pos_ - begin_); }
  // Hands the bytes on to `out` and frees each block once it is written; the
  // sink is empty afterwards.
  void move_to(ByteSink& out);
  // Appends the bytes to `out` (and frees the blocks); the sink is empty
  // afterwards.
  void move_to(std::string& out);

 protected:
  void overflow(size_t need) override;
  void write_through(const char* p, size_t n) override;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t used;
  };
  // The first block is small, so that a small score stays small; they
  // double up to the largest.
  static constexpr size_t kFirstBlock = size_t{16} << 10;
  static constexpr size_t kLargestBlock = size_t{1} << 20;
  void close_block();
  template <typename F>
  void drain(F hand_on);

  std::vector<Block> blocks_;  // the last one is being filled (begin_ .. pos_)
  size_t done_ = 0;            // the bytes of the blocks before the last
};

}  // namespace brevane
