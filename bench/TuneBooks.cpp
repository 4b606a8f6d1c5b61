#include "TuneBooks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "brevane/Conversion.h"

namespace brevane::bench {
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<fs::path> abc_files_below(const fs::path& folder, bool recursive) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  auto take = [&files](const fs::directory_entry& e) {
    if (e.is_regular_file() && e.path().extension() == ".abc") files.push_back(e.path());
  };
  if (recursive) {
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) take(e);
  } else {
    for (const auto& e : fs::directory_iterator(folder, ec)) take(e);
  }
  std::sort(files.begin(), files.end());
  return files;
}

size_t tune_count(std::string_view abc) {
  size_t n = 0;
  size_t at = 0;
  while (at < abc.size()) {
    if (abc.compare(at, 2, "X:") == 0) ++n;
    size_t nl = abc.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return n;
}

// The lines of one tune, from its X line to the line before the blank line
// that ends it.
using Tune = std::vector<std::string>;

std::vector<Tune> tunes_of(const std::string& abc) {
  std::vector<Tune> tunes;
  std::istringstream in(abc);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool blank = line.find_first_not_of(" \t") == std::string::npos;
    if (!inside) {
      if (line.rfind("X:", 0) == 0) {
        tunes.emplace_back();
        tunes.back().push_back(line);
        inside = true;
      }
    } else if (blank) {
      inside = false;
    } else {
      tunes.back().push_back(line);
    }
  }
  return tunes;
}

constexpr const char* kKeys[] = {"C",   "G",   "D",    "A",    "E",    "B",    "F#",   "C#",  "F",   "Bb",
                                 "Eb",  "Ab",  "Db",   "Gb",   "Cb",   "Am",   "Em",   "Bm",  "F#m", "Dm",
                                 "Gm",  "Cm",  "Ddor", "Emix", "Aaeo", "Gmix", "Bphr", "Flyd", "Bloc", "none"};
constexpr const char* kMeters[] = {"2/4", "3/4", "4/4", "6/8", "9/8", "12/8", "C", "C|", "3/8", "5/4", "2/2"};

// Copy `copy` of a tune: its own reference number, and the key and meter of
// its header replaced (a meter is added where the tune has none).
void append_copy(std::string& out, const Tune& tune, size_t number, size_t copy, size_t which) {
  const char* key = kKeys[(copy + which) % std::size(kKeys)];
  const char* meter = kMeters[(copy * 7 + which) % std::size(kMeters)];
  bool header = true;
  bool had_meter = false;
  for (const std::string& line : tune) {
    if (header && line.rfind("X:", 0) == 0) {
      out += "X:" + std::to_string(number) + "\n";
    } else if (header && line.rfind("M:", 0) == 0) {
      out += std::string("M:") + meter + "\n";
      had_meter = true;
    } else if (header && line.rfind("K:", 0) == 0) {
      if (!had_meter) out += std::string("M:") + meter + "\n";
      out += std::string("K:") + key + "\n";
      header = false;  // the body follows
    } else {
      out += line;
      out += '\n';
    }
  }
  out += '\n';
}

size_t systems_of(const std::string& abc) {
  ScoreData score;
  MemorySink console;
  MemorySource source(abc);
  Warnings warnings;
  read_abc(score, source, {}, console, warnings);
  return static_cast<size_t>(score.tree().systems.count);
}

}  // namespace

std::string corpus_folder() { return std::string(BREVANE_SOURCE_DIR) + "/../shared/corpus"; }

TuneBook generated_book(size_t systems) {
  TuneBook book{"generated", {}};
  std::vector<Tune> tunes;
  for (const fs::path& p : abc_files_below(fs::path(BREVANE_SOURCE_DIR) / "examples", false))
    for (Tune& t : tunes_of(read_file(p))) tunes.push_back(std::move(t));
  if (tunes.empty()) return book;

  // One round holds every tune once; every round has the same systems.
  auto round = [&](size_t copy, size_t& number) {
    std::string r;
    for (size_t i = 0; i < tunes.size(); ++i) append_copy(r, tunes[i], ++number, copy, i);
    return r;
  };
  size_t number = 0;
  const size_t per_round = std::max<size_t>(1, systems_of(round(0, number)));
  const size_t rounds = std::max<size_t>(1, systems / per_round);
  number = 0;
  for (size_t copy = 0; copy < rounds; ++copy) book.abc += round(copy, number);
  return book;
}

TuneBook reference_book() {
  TuneBook book{"reference", {}};
  std::string once;
  for (const fs::path& p : abc_files_below(fs::path(corpus_folder()) / "nottingham" / "ABC_original", false)) {
    std::string abc = read_file(p);
    if (!abc.empty() && abc.back() != '\n') abc += '\n';
    once += abc;
    once += '\n';  // a blank line after each file
  }
  if (!once.empty()) book.abc = once + once;
  return book;
}

std::vector<TuneBook> corpus_books(size_t min_tunes) {
  std::vector<TuneBook> books;
  for (TuneBook& b : corpus_files())
    if (tune_count(b.abc) >= min_tunes) books.push_back(std::move(b));
  return books;
}

std::vector<TuneBook> corpus_files() {
  std::vector<TuneBook> books;
  const fs::path root = corpus_folder();
  for (const fs::path& p : abc_files_below(root, true))
    books.push_back({fs::relative(p, root).generic_string(), read_file(p)});
  return books;
}

}  // namespace brevane::bench
