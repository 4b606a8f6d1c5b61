// The speed of the conversion in memory: ABC bytes in, score file bytes out,
// through convert_abc() as the program and the tests use it.
//
// Every benchmark reports bytes per second of ABC input (bytes_per_second),
// note objects per second (notes/s) and, from one conversion done before the
// timing, the size of the score: systems, note objects, drawing objects, the
// bytes of the score tree per note object (B/note) and the score file's bytes.
//
//   convert/generated        examples/ repeated with varied keys and meters
//   convert/reference        nottingham/ABC_original, concatenated, twice
//   convert/reference/D      the same in debug mode (the echo of the input)
//   read/..., write/...      the reader's and the writer's half alone (for
//                            write/, bytes_per_second counts score bytes)
//   convert/corpus/PATH      each tune book of the shared corpus
//   convert/corpus/all       every file of the corpus, one after another
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TuneBooks.h"
#include "brevane/Conversion.h"

namespace brevane::bench {
namespace {

// Console lines and the echo go nowhere; the buffer is reused.
class DiscardSink : public ByteSink {
 public:
  DiscardSink() {
    begin_ = pos_ = buf_;
    end_ = buf_ + sizeof buf_;
  }

 protected:
  void overflow(size_t) override { pos_ = begin_; }
  void write_through(const char*, size_t) override {}

 private:
  char buf_[1 << 12];
};

// A book and the size of its score, measured once.
struct Measured {
  TuneBook book;
  bool debug = false;
  bool ok = true;
  std::string failure;
  size_t systems = 0;
  size_t note_objects = 0;
  size_t draw_objects = 0;
  size_t tree_bytes = 0;
  size_t score_bytes = 0;
};

Measured measure(TuneBook book, bool debug = false) {
  Measured m;
  m.book = std::move(book);
  m.debug = debug;
  try {
    ScoreData score;
    DiscardSink console;
    MemorySource source(m.book.abc);
    Warnings warnings;
    read_abc(score, source, {.debug = debug}, console, warnings);
    m.systems = static_cast<size_t>(score.tree().systems.count);
    m.note_objects = score.note_object_count();
    m.draw_objects = score.draw_object_count();
    m.tree_bytes = score.tree_bytes();
    MemorySink out;
    write_score(score, out);
    m.score_bytes = out.size();
  } catch (const ConversionError& e) {
    m.ok = false;
    m.failure = "fails at " + std::to_string(e.line()) + ":" + std::to_string(e.column()) + ": " + e.reason();
  }
  return m;
}

// `processed`: the bytes one iteration handles (the ABC input, or for the
// writer alone the score file).
void report(benchmark::State& st, const Measured& m, size_t processed) {
  using benchmark::Counter;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * processed));
  st.counters["notes/s"] = Counter(static_cast<double>(m.note_objects), Counter::kIsIterationInvariantRate);
  st.counters["systems"] = static_cast<double>(m.systems);
  st.counters["notes"] = static_cast<double>(m.note_objects);
  st.counters["draws"] = static_cast<double>(m.draw_objects);
  st.counters["B/note"] = m.note_objects ? static_cast<double>(m.tree_bytes) / m.note_objects : 0.0;
  st.counters["score_B"] = static_cast<double>(m.score_bytes);
  if (!m.ok) st.SetLabel(m.failure);
}

void convert(benchmark::State& st, const Measured* m) {
  DiscardSink console;
  for (auto _ : st) {
    ConversionResult r = try_convert_abc(m->book.abc, {.debug = m->debug}, console);
    benchmark::DoNotOptimize(r.score.data());
  }
  report(st, *m, m->book.abc.size());
}

void read_only(benchmark::State& st, const Measured* m) {
  DiscardSink console;
  for (auto _ : st) {
    ScoreData score;
    MemorySource source(m->book.abc);
    Warnings warnings;
    read_abc(score, source, {}, console, warnings);
    benchmark::DoNotOptimize(score.tree().systems.count);
  }
  report(st, *m, m->book.abc.size());
}

void write_only(benchmark::State& st, const Measured* m) {
  ScoreData score;
  DiscardSink console;
  MemorySource source(m->book.abc);
  Warnings warnings;
  read_abc(score, source, {}, console, warnings);
  for (auto _ : st) {
    MemorySink out(expected_score_size(score));
    write_score(score, out);
    benchmark::DoNotOptimize(out.bytes().data());
  }
  report(st, *m, m->score_bytes);  // bytes of the score file per second
}

// Every file converted in turn, each a conversion of its own.
void convert_all(benchmark::State& st, const std::vector<Measured>* files) {
  DiscardSink console;
  Measured sum;
  size_t failed = 0;
  for (const Measured& m : *files) {
    sum.book.abc.resize(sum.book.abc.size() + m.book.abc.size());  // only the size counts
    sum.systems += m.systems;
    sum.note_objects += m.note_objects;
    sum.draw_objects += m.draw_objects;
    sum.tree_bytes += m.tree_bytes;
    sum.score_bytes += m.score_bytes;
    if (!m.ok) ++failed;
  }
  for (auto _ : st) {
    for (const Measured& m : *files) {
      ConversionResult r = try_convert_abc(m.book.abc, {}, console);
      benchmark::DoNotOptimize(r.score.data());
    }
  }
  report(st, sum, sum.book.abc.size());
  st.SetLabel(std::to_string(files->size()) + " files, " + std::to_string(failed) + " fail");
}

// Books live as long as the program: the benchmarks point at them.
std::vector<std::unique_ptr<Measured>> books;
std::vector<Measured> all_files;

const Measured* keep(Measured m) {
  books.push_back(std::make_unique<Measured>(std::move(m)));
  return books.back().get();
}

void register_all() {
  const Measured* generated = keep(measure(generated_book(30000)));
  if (generated->book.abc.empty()) {
    std::fprintf(stderr, "examples/ not found: no generated tune book\n");
  } else {
    benchmark::RegisterBenchmark("convert/generated", convert, generated);
    benchmark::RegisterBenchmark("read/generated", read_only, generated);
    if (generated->ok) benchmark::RegisterBenchmark("write/generated", write_only, generated);
  }

  TuneBook ref = reference_book();
  if (ref.abc.empty()) {
    std::fprintf(stderr, "%s/nottingham/ABC_original not found: no reference tune book\n", corpus_folder().c_str());
  } else {
    const Measured* reference = keep(measure(ref));
    const Measured* reference_debug = keep(measure(ref, true));
    benchmark::RegisterBenchmark("convert/reference", convert, reference);
    benchmark::RegisterBenchmark("convert/reference/D", convert, reference_debug);
    benchmark::RegisterBenchmark("read/reference", read_only, reference);
    if (reference->ok) benchmark::RegisterBenchmark("write/reference", write_only, reference);
  }

  std::vector<TuneBook> corpus = corpus_books(10);
  if (corpus.empty()) {
    std::fprintf(stderr, "no tune books under %s: the corpus benchmarks are skipped\n", corpus_folder().c_str());
    return;
  }
  for (TuneBook& b : corpus) {
    const std::string name = "convert/corpus/" + b.name;
    benchmark::RegisterBenchmark(name.c_str(), convert, keep(measure(std::move(b))));
  }
  for (TuneBook& b : corpus_files()) all_files.push_back(measure(std::move(b)));
  benchmark::RegisterBenchmark("convert/corpus/all", convert_all, &all_files);
}

}  // namespace
}  // namespace brevane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  brevane::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
