// Every example converts, with and without the extended reading, and prints
// one "X:" line for each of its tunes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brevane/Conversion.h"
#include "tests/ProgramRun.h"

namespace brevane::testutil {
namespace {

size_t count_lines_beginning(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, start.size(), start) == 0) ++n;
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return n;
}

TEST(Examples, EveryExampleConverts) {
  const std::filesystem::path dir = std::filesystem::path(BREVANE_SOURCE_DIR) / "examples";
  size_t seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".abc") continue;
    ++seen;
    std::ifstream f(e.path(), std::ios::binary);
    std::string abc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (bool extended : {false, true}) {
      MemorySink console;
      ConversionResult r = try_convert_abc(abc, {.extended = extended}, console);
      EXPECT_TRUE(r.ok) << e.path() << ": " << r.line << ":" << r.column << ": " << r.reason;
      EXPECT_TRUE(r.warnings.empty() || !extended) << e.path();
      EXPECT_GT(r.score.size(), 273u) << e.path() << " holds music";
      std::string shown(console.bytes());
      EXPECT_EQ(count_lines_beginning(shown, "X:"), count_lines_beginning(abc, "X:")) << e.path();
      EXPECT_EQ(count_lines_beginning(shown, "Title: "), count_lines_beginning(abc, "T:")) << e.path();
    }
  }
  EXPECT_GE(seen, 4u);
}

}  // namespace
}  // namespace brevane::testutil
