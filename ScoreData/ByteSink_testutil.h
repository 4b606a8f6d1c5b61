// A mixture of writes through every primitive of a byte sink, for the tests
// of the sinks of each module.
#pragma once

#include <cstdint>
#include <string>

#include "ScoreData/ByteSink.h"

namespace brevane {

// Writes a mixture of small and large pieces through every primitive into
// `sink`, and the same bytes into the string returned.
inline std::string write_mixture(ByteSink& sink) {
  std::string expected;
  uint32_t x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  for (int i = 0; i < 4000; ++i) {
    const uint32_t kind = next() % 4;
    if (kind == 0) {
      const char c = static_cast<char>(next());
      sink.put(c);
      expected += c;
    } else if (kind == 1) {
      // Mostly short texts, now and then one larger than any buffer.
      const size_t n = next() % 20 == 0 ? 70000 + next() % 1000 : next() % 300;
      std::string piece(n, '\0');
      for (char& c : piece) c = static_cast<char>(next());
      sink.write(piece);
      expected += piece;
    } else {
      // Room for up to kMaxReserve bytes, of which some are used.
      const size_t room = kind == 2 ? ByteSink::kMaxReserve : 1 + next() % 40;
      char* p = sink.reserve(room);
      const size_t used = next() % (room + 1);
      for (size_t k = 0; k < used; ++k) {
        p[k] = static_cast<char>(next());
        expected += p[k];
      }
      sink.commit(p + used);
    }
  }
  return expected;
}

}  // namespace brevane
