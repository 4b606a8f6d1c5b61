#include "Conversion.h"

#include <memory>
#include <optional>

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
// soon as it is complete.  A failure of the writer does not stop the reading
// (the reader's own failure, if any, is the one reported); the writer's
// first failure is raised by finish().
//
// The number of systems stands in front of them, in one byte below 254 and
// in three from there on.  So the file's head and the first systems wait in
// memory until the form is decided: a score of fewer than 254 systems and
// kHoldBack bytes is written whole at the end.  Into a file, once either is
// reached, the head, a three-byte number and the systems so far go out, and
// every later system follows as soon as it is encoded; at the end the number
// is written over, and for a score that has fewer than 254 systems after all
// the two bytes too many are taken out.  Without a file the score stays in
// memory (the library's result); with nowhere to go it is not encoded.
//
// The head of the extended reading holds the staff layouts and page texts,
// which the whole score decides: it is known only at the end.  So into a
// file its systems go out as they come, as those of the plain reading do,
// behind the number, and at the end the head is put in front of them (the
// bytes move down in the file); in memory they wait for it.
class ScoreEncoder : public SystemConsumer {
 public:
  enum class Destination { Memory, File, Nowhere };

  explicit ScoreEncoder(Destination to = Destination::Memory, OutputFile* file = nullptr, bool head_last = false)
      : to_(to), file_(file), head_last_(head_last) {
    writer_.open(body_);
    writer_.number_head_fonts();  // the head's two fonts come first, whenever it is written
  }

  void take(const System& system) override {
    ++systems_;
    if (failure_ || to_ == Destination::Nowhere) return;
    try {
      writer_.write_system(&system);
      if (!streaming_ && to_ == Destination::File && (systems_ >= kLongCount || body_.size() >= kHoldBack))
        start_streaming();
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
    const int16_t count = checked_int16(systems_, "number of systems");
    if (!streaming_) {
      write_head();
      writer_.open(count_);
      writer_.write_system_count(count);
      writer_.open(body_);
      writer_.write_tail();
      writer_.close();
      if (to_ == Destination::File) move_to(*file_);
      return;
    }
    writer_.write_tail();
    writer_.close();
    if (head_last_) {
      write_head();
      head_size_ = head_.size();
      file_->insert(0, head_.bytes());
    }
    writer_.open(count_);
    writer_.write_system_count(count);
    writer_.close();
    const std::string_view number = count_.bytes();
    file_->overwrite(head_size_, number);
    if (number.size() < kLongForm.size()) file_->remove(head_size_ + number.size(), kLongForm.size() - number.size());
  }

  // The whole score in memory, once finished; its bytes are freed on the way.
  std::string take_bytes() {
    std::string bytes;
    bytes.reserve(head_.size() + count_.size() + body_.size());
    bytes.append(head_.bytes());
    bytes.append(count_.bytes());
    body_.move_to(bytes);
    return bytes;
  }

 private:
  static constexpr int kLongCount = 254;  // the first number of systems that takes three bytes
  static constexpr size_t kHoldBack = size_t{1} << 20;
  static constexpr std::string_view kLongForm{"\xFE\0\0", 3};  // stands for the number until it is known

  void write_head() {
    writer_.open(head_);
    writer_.write_head(parts_);
  }

  void start_streaming() {
    if (!head_last_) {
      write_head();  // the plain head, which the score's parts do not change
      head_size_ = head_.size();
      file_->write(head_.bytes());
    }
    file_->write(kLongForm);
    body_.move_to(*file_);
    writer_.open(*file_);
    streaming_ = true;
  }

  void move_to(ByteSink& out) {
    out.write(head_.bytes());
    out.write(count_.bytes());
    body_.move_to(out);
  }

  const Destination to_;
  OutputFile* const file_;
  const bool head_last_;
  ScoreWriter writer_;
  Score parts_;
  MemorySink head_;
  MemorySink count_;
  BlockSink body_;
  int systems_ = 0;
  bool streaming_ = false;
  uint64_t head_size_ = 0;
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

std::string encode_abc(std::string_view abc, const ConversionOptions& options, ByteSink& console, Warnings& warnings) {
  ScoreEncoder encoder;
  MemorySource source(abc);
  read_and_encode(source, options, console, warnings, encoder);
  encoder.finish();
  return encoder.take_bytes();
}

std::string convert_abc(std::string_view abc, const ConversionOptions& options, ByteSink& console,
                        Warnings* warnings) {
  std::string bytes;
  Warnings unheard;
  as_conversion([&] { bytes = encode_abc(abc, options, console, warnings != nullptr ? *warnings : unheard); });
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
    InputFile source(input_path);
    // The output is made before the input is read, so that each system goes
    // to it once encoded.  A failure to make it is raised once the input is
    // read, as before: a failure of the reader comes first.
    // (On the heap: an optional one would have its 64 KiB buffer zeroed.)
    std::unique_ptr<OutputFile> out;
    std::optional<ConversionError> cannot_create;
    try {
      out = std::make_unique<OutputFile>(output_path, source.identity());
    } catch (const ConversionError& e) {
      cannot_create.emplace(e);
    }
    ScoreEncoder encoder(out ? ScoreEncoder::Destination::File : ScoreEncoder::Destination::Nowhere, out.get(),
                         options.extended);
    read_and_encode(source, options, console, warnings, encoder);
    source.close();
    if (cannot_create) throw *cannot_create;
    encoder.finish();
    out->commit();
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

void tell_failure(ByteSink& out, ByteSink& err, const std::string& input_name, const std::string& diagnostic) {
  report_failed(out, input_name);
  out.flush();
  err.line(diagnostic);
  err.flush();
}

void tell_warnings(ByteSink& out, ByteSink& err, const std::string& input_path, const std::vector<Warning>& warnings) {
  if (warnings.empty()) return;
  out.flush();
  for (const Warning& w : warnings) err.line(diagnostic_line(input_path, w));
  err.flush();
}

bool run_conversion(const std::string& input_path, const std::string& output_path, const ConversionOptions& options,
                    ByteSink& out, ByteSink& err) {
  Warnings warnings;
  // The warnings are told once the input is read, whatever the outcome, and
  // only once.
  bool told = false;
  auto tell_warnings_once = [&] {
    if (told) return;
    told = true;
    tell_warnings(out, err, input_path, warnings.all());
  };
  try {
    as_conversion([&] {
      convert_file(input_path, output_path, options, out, warnings);
      tell_warnings_once();
      report_created(out, output_path);
    });
  } catch (const ConversionError& e) {
    tell_warnings_once();
    tell_failure(out, err, input_path, diagnostic_line(input_path, e));
    return false;
  }
  return true;
}

}  // namespace brevane
