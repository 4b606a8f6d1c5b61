#include "Conversion.h"

#include "../ABC_Parser/ABC_Parser.h"
#include "../WriteCapella/WriteCapella.h"
#include "OutputFile.h"

namespace brevane {
namespace {

// A console line held as a short string: cut to 255 bytes in all.
std::string short_line(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

}  // namespace

void read_abc(ScoreData& score, ByteSource& abc, ByteSink& console) {
  ABC_Parser reader(score, console);
  reader.OPENABCFILE(abc);
  reader.PARSE_ABCMUSIC();
  reader.CLOSEABCFILE();
}

void write_score(ScoreData& score, ByteSink& out) {
  WriteCapella writer(score);
  writer.OPENCAPELLAFILE(out);
  writer.WRITESCORE();
  writer.CLOSECAPELLAFILE();
}

size_t expected_score_size(const ScoreData& score) {
  // A note object takes about a dozen bytes, a drawing object a few dozen.
  return 16 * score.note_object_count() + 32 * score.draw_object_count() + 4096;
}

std::string convert_abc(std::string_view abc, bool debug, ByteSink& console) {
  std::string bytes;
  as_conversion([&] {
    ScoreData score;
    score.DEBUGMODE = debug;
    MemorySource source(abc);
    read_abc(score, source, console);
    MemorySink out(expected_score_size(score));
    write_score(score, out);
    bytes = out.take();
  });
  return bytes;
}

ConversionResult try_convert_abc(std::string_view abc, bool debug, ByteSink& console) noexcept {
  ConversionResult r;
  try {
    r.score = convert_abc(abc, debug, console);
    r.ok = true;
  } catch (const ConversionError& e) {
    r.score.clear();
    try {
      r.reason = e.reason();
    } catch (...) {
      // no memory left even for the reason: the result says so by being empty
    }
    r.line = e.line();
    r.column = e.column();
  }
  return r;
}

void convert_file(const std::string& S1, const std::string& S2, bool debug, ByteSink& console) {
  as_conversion([&] {
    ScoreData score;
    score.DEBUGMODE = debug;
    {
      FileSource source(S1);
      read_abc(score, source, console);
      source.close();  // the input is closed before the output is created
    }
    OutputFile out(S2);
    write_score(score, out);
    out.commit();
  });
}

std::string diagnostic_line(const std::string& S1, const ConversionError& e) {
  std::string s = "brevane: " + S1;
  if (e.has_position()) s += ":" + std::to_string(e.line()) + ":" + std::to_string(e.column());
  s += ": ";
  s += e.reason();
  return s;
}

void report_created(ByteSink& out, const std::string& score_name) {
  out.put('\n');
  out.line(short_line(">>> Capella file created: " + score_name));
}

void report_failed(ByteSink& out, const std::string& input_name) {
  out.put('\n');
  out.line(">>> Error during conversion of file:");
  out.line(">>>   " + input_name);
  out.line(">>> Please check the abc-file!");
}

bool run_conversion(const std::string& S1, const std::string& S2, bool debug, ByteSink& out, ByteSink& err) {
  try {
    as_conversion([&] {
      convert_file(S1, S2, debug, out);
      report_created(out, S2);
    });
  } catch (const ConversionError& e) {
    report_failed(out, S1);
    out.flush();
    err.line(diagnostic_line(S1, e));
    err.flush();
    return false;
  }
  return true;
}

}  // namespace brevane
