// The Capella writer: walks a finished score tree once, from VSCORE down, and
// writes the score file front to back into a byte sink.
//
// The operations are named after what they write: value encodings
// (Encoding.h), fonts and drawing objects (DrawObjects.cpp), note objects
// (NoteObjects.cpp) and the file (ScoreFile.cpp).  Every failure raises ConversionError with the
// bytes before it already in the sink; nothing is patched afterwards.
//
// Lists of systems, staves, voices and note objects are walked by their COUNT
// from HEAD (NEXT is never tested for nil); a drawing-object list is walked
// along NEXT until nil, its count byte being the queue's COUNT.
#pragma once

#include <cstdint>
#include <string_view>

#include "../ScoreData/ByteSink.h"
#include "../ScoreData/ScoreData.h"
#include "Encoding.h"

namespace brevane {

class WriteCapella {
 public:
  // Reads `score` (and keeps its font table up to date); never changes the tree.
  // Empties the font table: the writer's initialisation.
  explicit WriteCapella(ScoreData& score);
  WriteCapella(const WriteCapella&) = delete;
  WriteCapella& operator=(const WriteCapella&) = delete;

  void OPENCAPELLAFILE(ByteSink& out);  // every later byte goes to `out`
  void WRITESCORE();                    // the whole file
  void CLOSECAPELLAFILE();              // hands the last bytes on (flush)

  // Value encodings.  Before OPENCAPELLAFILE and after
  // CLOSECAPELLAFILE a write fails ("the score file is not open").
  void WRITEBYTE(uint8_t B) { put_byte(*out_, B); }
  void WRITEWORD(uint16_t W) { put_word(*out_, W); }
  void WRITEINTEGER(int16_t I) { put_integer(*out_, I); }
  void WRITEUNSIGNED(int16_t I) { put_unsigned(*out_, I); }
  void WRITESTRING(std::string_view S) { put_string(*out_, S); }
  void WRITEBOOL(bool B) { put_bool(*out_, B); }
  void WRITEPOINT(int16_t X, int16_t Y) { put_point(*out_, X, Y); }

  // Fonts and drawing objects.
  void WRITELOGFONT(TFONT FONTINDEX);
  void WRITESLUROBJ(int16_t N);
  void WRITEVOLTAOBJ(int16_t N);
  void WRITESIMPLETEXTOBJ(std::string_view TXT, TFONT FONTINDEX, int16_t ALIGN, int16_t DX, int16_t DY);
  void WRITEBRACKETOBJ(int16_t N);
  void WRITEDRAWOBJARRAY(const TNOTEOBJECT* O);

  // Durational and staff-sign objects.
  void WRITEBASICDURATIONALOBJ(const TNOTEOBJECT* O);
  void WRITEREST(const TNOTEOBJECT* R);
  void WRITECHORD(const TNOTEOBJECT* C);
  void WRITEMETER(int16_t NUM, int16_t D, bool ALLABREVE);
  void WRITEBAR(TBAR B);
  void WRITEKEY(int16_t K);
  void WRITECLEF(TCLEF C);
  void WRITENOTEOBJECT(const TNOTEOBJECT* O);

  // The score file.
  void WRITESCORELAYOUT();
  void WRITESTAVELAYOUT(int16_t N);
  void WRITESYSTEM(const TSYSTEM* S);
  void WRITESTAVE(const TSTAVE* S);
  void WRITEVOICE(const TVOICE* V);

 private:
  // The sink of a writer whose file is not open: it has no room, so the
  // first byte written to it fails.  Saves a test on every byte.
  class ClosedSink : public ByteSink {
   protected:
    void overflow(size_t) override;
    void write_through(const char*, size_t) override;
  };

  // The most bytes a font takes (a font record with its name).
  static constexpr size_t kFontRoom = 64;
  // WRITELOGFONT and WRITEMETER into a record that has room for them.
  void write_logfont(Record& r, TFONT FONTINDEX);
  // The same for a font met before (one byte), inline; a font's first use is
  // written by WRITELOGFONT, after which `room` bytes are reserved again.
  BREVANE_INLINE void put_font(Record& r, TFONT FONTINDEX, size_t room) {
    if (FONTINDEX <= LASTFONT && score_.FONTINDEXUSED[FONTINDEX] > 0) {
      r.byte(narrow_to_byte(score_.FONTINDEXUSED[FONTINDEX], "font number"));
      return;
    }
    r.suspend();
    WRITELOGFONT(FONTINDEX);
    r.resume(room);
  }
  static BREVANE_INLINE void write_meter(Record& r, int16_t NUM, int16_t D, bool ALLABREVE) {
    r.byte(narrow_to_byte(NUM, "meter numerator"));
    int N = 1;
    for (int M = D; M > 1; M /= 2) ++N;
    if (ALLABREVE) N += 128;
    r.byte(static_cast<uint8_t>(N));  // at most 15 + 128
  }

  ScoreData& score_;
  ClosedSink closed_;
  ByteSink* out_ = &closed_;
};

}  // namespace brevane
