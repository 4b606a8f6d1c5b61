#include "Conversion.h"

#include <optional>
#include <utility>

#include "../ABC_Parser/ABC_Parser.h"
#include "../ScoreData/BlockSink.h"
#include "../WriteCapella/WriteCapella.h"
#include "InputFile.h"
#include "OutputFile.h"

namespace brevane {
namespace {

// A console line held as a short string: cut to 255 bytes in all.
std::string short_line(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

// The score file written while the input is read: each system is encoded as
// soon as it is complete, and the file's head and the number of systems go
// in front once the score is read (the head holds the staff layouts, which
// the whole score decides).  A failure of the writer does not stop the
// reading (the reader's own failure, if any, is the one reported); the
// writer's first failure is raised by finish().
class ScoreEncoder : public SystemConsumer {
 public:
  ScoreEncoder() {
    writer_.open(body_);
    writer_.number_head_fonts();
  }

  void take(const System& system) override {
    ++systems_;
    if (failure_) return;
    try {
      writer_.write_system(&system);
    } catch (const ConversionError& e) {
      failure_.emplace(e);
    }
  }

  // The parts of the score outside its systems, for the head.
  void keep_parts(Score& parts) {
    parts_.staff_layouts = std::move(parts.staff_layouts);
    parts_.brackets = std::move(parts.brackets);
    parts_.page = std::move(parts.page);
  }

  // Raises the writer's first failure, or completes the file.
  void finish() {
    if (failure_) throw *failure_;
    writer_.open(head_);
    writer_.write_head(parts_);
    writer_.open(count_);
    writer_.write_system_count(checked_int16(systems_, "number of systems"));
    writer_.open(body_);
    writer_.write_tail();
    writer_.close();
  }

  // The whole file, once finished; the score's bytes are freed on the way.
  void move_to(ByteSink& out) {
    out.write(head_.bytes());
    out.write(count_.bytes());
    body_.move_to(out);
  }
  std::string take_bytes() {
    std::string bytes;
    bytes.reserve(head_.size() + count_.size() + body_.size());
    bytes.append(head_.bytes());
    bytes.append(count_.bytes());
    body_.move_to(bytes);
    return bytes;
  }

 private:
  ScoreWriter writer_;
  Score parts_;
  MemorySink head_;
  MemorySink count_;
  BlockSink body_;
  int systems_ = 0;
  std::optional<ConversionError> failure_;
};

// Reads the whole of `abc` into a score model that hands every system to
// `encoder`.
void read_and_encode(ByteSource& abc, const ConversionOptions& options, ByteSink& console, Warnings& warnings,
                     ScoreEncoder& encoder) {
  ScoreData score(encoder);
  read_abc(score, abc, options, console, warnings);
  score.finish();
  encoder.keep_parts(score.score_parts());
}

}  // namespace

void read_abc(ScoreData& score, ByteSource& abc, const ConversionOptions& options, ByteSink& console,
              Warnings& warnings) {
  AbcReader reader(score, console, options, warnings);
  reader.open(abc);
  reader.read_all();
  reader.close();
}

void write_score(const ScoreData& score, ByteSink& out) {
  ScoreWriter writer;
  writer.open(out);
  writer.write_score(score.tree());
  writer.close();
}

size_t expected_score_size(const ScoreData& score) {
  // A note object takes about a dozen bytes, a drawing object a few dozen.
  return 16 * score.note_object_count() + 32 * score.draw_object_count() + 4096;
}

std::string convert_abc(std::string_view abc, const ConversionOptions& options, ByteSink& console,
                        Warnings* warnings) {
  std::string bytes;
  Warnings unheard;
  as_conversion([&] {
    ScoreEncoder encoder;
    MemorySource source(abc);
    read_and_encode(source, options, console, warnings != nullptr ? *warnings : unheard, encoder);
    encoder.finish();
    bytes = encoder.take_bytes();
  });
  return bytes;
}

ConversionResult try_convert_abc(std::string_view abc, const ConversionOptions& options, ByteSink& console) noexcept {
  ConversionResult r;
  Warnings warnings;
  try {
    r.score = convert_abc(abc, options, console, &warnings);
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
  try {
    r.warnings = warnings.all();
  } catch (...) {
    // no memory left for them: the result goes without
  }
  return r;
}

void convert_file(const std::string& input_path, const std::string& output_path, const ConversionOptions& options,
                  ByteSink& console, Warnings& warnings) {
  as_conversion([&] {
    ScoreEncoder encoder;
    {
      InputFile source(input_path);
      read_and_encode(source, options, console, warnings, encoder);
      source.close();  // the input is closed before the output is created
    }
    OutputFile out(output_path);
    encoder.finish();
    encoder.move_to(out);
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

std::string diagnostic_line(const std::string& input_path, const Warning& w) {
  return diagnostic_line(input_path, ConversionError(w.reason, w.line, w.column));
}

std::string input_line(std::string_view abc, int number) {
  MemorySource source(abc);
  Cursor cursor;
  cursor.open(source, nullptr);
  while (cursor.line_number() < number) {
    const int before = cursor.line_number();
    cursor.next_line();
    if (cursor.line_number() == before) return std::string();  // the input ends before it
  }
  return std::string(cursor.rest_of_line());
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

bool run_conversion(const std::string& input_path, const std::string& output_path, const ConversionOptions& options,
                    ByteSink& out, ByteSink& err) {
  Warnings warnings;
  // The warnings are told once the input is read, whatever the outcome, and
  // only once.
  bool told = false;
  auto tell_warnings = [&] {
    if (told || warnings.all().empty()) return;
    told = true;
    out.flush();
    for (const Warning& w : warnings.all()) err.line(diagnostic_line(input_path, w));
    err.flush();
  };
  try {
    as_conversion([&] {
      convert_file(input_path, output_path, options, out, warnings);
      tell_warnings();
      report_created(out, output_path);
    });
  } catch (const ConversionError& e) {
    tell_warnings();
    report_failed(out, input_path);
    out.flush();
    err.line(diagnostic_line(input_path, e));
    err.flush();
    return false;
  }
  return true;
}

}  // namespace brevane
