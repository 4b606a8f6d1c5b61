// Decorations of the extended reading: what a !name! (or +name+, or the
// shorthands H, T and L) puts on the next note, as the score file carries
// it: dynamics and ornaments as music symbols, fermatas, wedges from one
// note to another, trill lines, articulations, and the texts of segno, coda
// and the like.  Every other decoration is passed over.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevane {

struct DecorationMark {
  enum class Kind {
    None,         // passed over
    Symbol,       // a music symbol (one character of the symbol font) by the note
    Text,         // a text above the staff
    Articulation, // the chord's articulation code
    WedgeStart,
    WedgeEnd,
    TrillStart,
    TrillEnd,
  } kind = Kind::None;
  std::string_view text;  // the symbol's character or the text
  bool below = false;     // a symbol below the staff
  int16_t code = 0;       // an articulation; a wedge that closes: 1
};

DecorationMark decoration_mark(std::string_view name);

}  // namespace brevane
