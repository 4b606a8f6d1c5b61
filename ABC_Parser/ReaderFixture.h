// A reader over a text held in memory, for the reader's tests.
#pragma once

#include <memory>
#include <string>

#include "ABC_Parser/ABC_Parser.h"

namespace brevane {

struct Reader {
  explicit Reader(std::string text, bool debug = false) : input(std::move(text)), src(input) {
    score.DEBUGMODE = debug;
    p.OPENABCFILE(src);
  }
  // A reader standing on the first character of `line`.
  static std::unique_ptr<Reader> at(const std::string& line) {
    auto r = std::make_unique<Reader>(line);
    r->p.SKIPLINE();
    return r;
  }
  std::string input;
  MemorySource src;
  ScoreData score;
  MemorySink console;
  ABC_Parser p{score, console};
  std::string echo() const { return std::string(console.bytes()); }
};

}  // namespace brevane
