// The tune books the benchmark converts: one generated from examples/, the
// real tune books of the shared corpus, and the reference book made of the
// Nottingham files.  The corpus is read at run time from ../shared/corpus
// (relative to the repository); where it is missing those books are absent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brevane::bench {

struct TuneBook {
  std::string name;
  std::string abc;
};

// The folder of the shared tune books, whether or not it exists.
std::string corpus_folder();

// The tunes of examples/ repeated, each copy with another key and meter and
// its own reference number, until the score has about `systems` systems.
// Empty when examples/ cannot be read.
TuneBook generated_book(size_t systems);

// Every file of nottingham/ABC_original (in name order), each followed by a
// blank line, and the whole taken twice.  Empty abc when the folder is missing.
TuneBook reference_book();

// Every .abc file of the corpus that holds at least `min_tunes` tunes (lines
// beginning "X:"), in path order, named by its path below the corpus.
std::vector<TuneBook> corpus_books(size_t min_tunes);

// Every .abc file of the corpus, in path order.
std::vector<TuneBook> corpus_files();

}  // namespace brevane::bench
