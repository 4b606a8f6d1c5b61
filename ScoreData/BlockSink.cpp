#include "BlockSink.h"

#include <cstring>

namespace brevane {

void BlockSink::close_block() {
  if (blocks_.empty()) return;
  blocks_.back().used = static_cast<size_t>(pos_ - begin_);
  done_ += blocks_.back().used;
}

void BlockSink::overflow(size_t need) {
  close_block();
  size_t size = blocks_.empty() ? kFirstBlock : 2 * (static_cast<size_t>(end_ - begin_));
  if (size > kLargestBlock) size = kLargestBlock;
  if (size < need) size = need;
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 8);
  blocks_.push_back(Block{std::unique_ptr<char[]>(new char[size]), 0});  // cannot fail: the room is there
  begin_ = pos_ = blocks_.back().bytes.get();
  end_ = begin_ + size;
}

void BlockSink::write_through(const char* p, size_t n) {
  // Not reached: overflow() always makes room for what is written.
  overflow(n);
  std::memcpy(pos_, p, n);
  pos_ += n;
}

template <typename F>
void BlockSink::drain(F hand_on) {
  close_block();
  for (Block& b : blocks_) {
    hand_on(b.bytes.get(), b.used);
    b.bytes.reset();
  }
  blocks_.clear();
  done_ = 0;
  begin_ = pos_ = end_ = nullptr;
}

void BlockSink::move_to(ByteSink& out) {
  drain([&out](const char* p, size_t n) { out.write(p, n); });
}

void BlockSink::move_to(std::string& out) {
  out.reserve(out.size() + size());
  drain([&out](const char* p, size_t n) { out.append(p, n); });
}

}  // namespace brevane
