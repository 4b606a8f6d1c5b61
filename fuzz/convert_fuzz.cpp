// Fuzz target: any bytes as an ABC file, converted in memory.
//
// The conversion must end either with a score or with a ConversionError.
// The reader and the writer are called directly, not through convert_abc(),
// because convert_abc() turns every other exception into a ConversionError:
// here an out_of_range or length_error escapes and ends the run as a crash,
// as does anything the sanitizers report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brevane/Conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view abc(reinterpret_cast<const char*>(data), size);
  // The plain reading and the extended one (/X).
  for (bool extended : {false, true}) {
    brevane::MemorySink console;
    try {
      brevane::ScoreData score;
      brevane::MemorySource source(abc);
      brevane::Warnings warnings;
      brevane::read_abc(score, source, {.extended = extended}, console, warnings);
      brevane::MemorySink out;
      brevane::write_score(score, out);
    } catch (const brevane::ConversionError&) {
      // a clean failure: the program reports it with the four error lines
    }
  }
  return 0;
}
