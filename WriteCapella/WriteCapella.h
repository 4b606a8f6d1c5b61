// The Capella writer: walks a finished score tree once, from VSCORE down, and
// writes the score file front to back into a byte sink.
#pragma once

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/ScoreData.h"

namespace brevane {

class WriteCapella {
 public:
  // Reads `score` (and keeps its font table up to date); never changes the tree.
  explicit WriteCapella(ScoreData& score);
  WriteCapella(const WriteCapella&) = delete;
  WriteCapella& operator=(const WriteCapella&) = delete;

  void OPENCAPELLAFILE(ByteSink& out);  // every later byte goes to `out`
  void WRITESCORE();                    // the whole file
  void CLOSECAPELLAFILE();              // hands the last bytes on (flush)
};

}  // namespace brevane
