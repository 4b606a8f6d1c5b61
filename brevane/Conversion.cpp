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

void read_abc(ScoreData& score, ByteSource& abc, bool debug, ByteSink& console) {
  AbcReader reader(score, console, debug);
  reader.open(abc);
  reader.read_all();
  reader.close();
}

void write_score(const ScoreData& score, ByteSink& out) {
  ScoreWriter writer(score);
  writer.open(out);
  writer.write_score();
  writer.close();
}

size_t expected_score_size(const ScoreData& score) {
  // A note object takes about a dozen bytes, a drawing object a few dozen.
  return 16 * score.note_object_count() + 32 * score.draw_object_count() + 4096;
}

std::string convert_abc(std::string_view abc, bool debug, ByteSink& console) {
  std::string bytes;
  as_conversion([&] {
    ScoreData score;
    MemorySource source(abc);
    read_abc(score, source, debug, console);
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

void convert_file(const std::string& input_path, const std::string& output_path, bool debug, ByteSink& console) {
  as_conversion([&] {
    ScoreData score;
    {
      FileSource source(input_path);
      read_abc(score, source, debug, console);
      source.close();  // the input is closed before the output is created
    }
    OutputFile out(output_path);
    write_score(score, out);
    out.commit();
  });
}

std::string diagnostic_line(const std::string& input_path, const ConversionError& e) {
  std::string s = "brevane: " + input_path;
  if (e.has_position()) s += ":" + std::to_string(e.line()) + ":" + std::to_string(e.column());
  s += ": ";
  s += e.reason();
  return s;
}

bool run_conversion(const std::string& input_path, const std::string& output_path, bool debug, ByteSink& out,
                    ByteSink& err) {
  try {
    as_conversion([&] {
      convert_file(input_path, output_path, debug, out);
      out.put('\n');
      out.line(short_line(">>> Capella file created: " + output_path));
    });
  } catch (const ConversionError& e) {
    out.put('\n');
    out.line(">>> Error during conversion of file:");
    out.line(">>>   " + input_path);
    out.line(">>> Please check the abc-file!");
    out.flush();
    err.line(diagnostic_line(input_path, e));
    err.flush();
    return false;
  }
  return true;
}

}  // namespace brevane
