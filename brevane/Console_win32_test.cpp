// The Windows console, redirected: the bytes of the POSIX program with CR LF
// line ends on the way out, lines ending with CR LF or LF on the way in and
// nothing taken beyond a line end; the text at the edge of the system.
#include "brevane/Console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <system_error>

#include "ScoreData/ByteSink_testutil.h"
#include "brevane/WindowsText.h"
#include "tests/TempDir.h"

namespace brevane {
namespace {

std::string with_crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ConsoleOutputWindows, RedirectedOutputHasCarriageReturnsBeforeLineFeeds) {
  testutil::TempDir d;
  const std::wstring path = windows_path(d / "out.txt");
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string expected;
  {
    ConsoleOutput sink(reinterpret_cast<intptr_t>(h));
    sink.line("Caf\xC3\xA9 \xE6\x9B\xB2");
    expected = "Caf\xC3\xA9 \xE6\x9B\xB2\n" + write_mixture(sink);
  }  // the destructor flushes
  ::CloseHandle(h);
  EXPECT_TRUE(d.read("out.txt") == with_crlf(expected));
}

// A pipe whose write end has been filled with `text` and closed.
class FilledPipe {
 public:
  explicit FilledPipe(const std::string& text) {
    HANDLE writer;
    EXPECT_TRUE(::CreatePipe(&reader_, &writer, nullptr, 1 << 16));
    DWORD wrote = 0;
    EXPECT_TRUE(::WriteFile(writer, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr));
    ::CloseHandle(writer);
  }
  ~FilledPipe() { ::CloseHandle(reader_); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  intptr_t reader() const { return reinterpret_cast<intptr_t>(reader_); }
  // What is still unread.
  std::string rest() {
    std::string s;
    char c;
    DWORD got;
    while (::ReadFile(reader_, &c, 1, &got, nullptr) && got == 1) s += c;
    return s;
  }

 private:
  HANDLE reader_ = nullptr;
};

TEST(ConsoleInputWindows, LineEndsAtCarriageReturnAndLineFeedOrLineFeed) {
  FilledPipe p("  tune name.abc \r\nMel\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F\nwith \r inside\r\nkept\n");
  ConsoleInput in(p.reader());
  EXPECT_EQ(in.read_line(), "  tune name.abc ");
  EXPECT_EQ(in.read_line(), "Mel\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F");
  EXPECT_EQ(in.read_line(), "with \r inside");
  EXPECT_EQ(p.rest(), "kept\n");  // nothing beyond the line end is taken
}

TEST(ConsoleInputWindows, LineThatIsNoUtf8IsReadInTheConsolesCodePage) {
  // The console's input code page, or without a console the OEM one: 437
  // or 850, where 82 is an e with acute accent.
  FilledPipe p("Caf\x82.abc\r\nCaf\xC3\xA9.abc\r\n");
  ConsoleInput in(p.reader());
  EXPECT_EQ(in.read_line(), "Caf\xC3\xA9.abc");
  EXPECT_EQ(in.read_line(), "Caf\xC3\xA9.abc");  // UTF-8 stays as it is
}

TEST(ConsoleInputWindows, SkipLineAndEndOfInput) {
  FilledPipe p("ignored answer\r\nlast");
  ConsoleInput in(p.reader());
  in.skip_line();
  EXPECT_EQ(in.read_line(), "last");
  EXPECT_EQ(in.read_line(), "");
  in.skip_line();  // returns at once
}

TEST(ConsoleInputWindows, ReadErrorIsRaised) {
  ConsoleInput in(-1);
  EXPECT_THROW(in.read_line(), std::system_error);
}

TEST(WindowsText, NamesPassBetweenUtf8AndUtf16Unchanged) {
  for (const std::string s : {"", "tune.abc", "Caf\xC3\xA9_\xCE\xA9.abc", "\xE6\x9B\xB2.abc", "\xF0\x9D\x84\x9E clef"}) {
    EXPECT_EQ(to_utf8(to_wide(s)), s);
  }
  EXPECT_EQ(to_wide("\xF0\x9D\x84\x9E"), std::wstring(L"\xD834\xDD1E"));  // beyond 16 bits: a surrogate pair
  EXPECT_EQ(to_utf8(to_wide("a\xFF" "b")), "a\xEF\xBF\xBD" "b");       // no UTF-8: U+FFFD
}

TEST(WindowsText, Utf8IsToldFromOtherText) {
  for (const std::string s : {"", "tune", "Caf\xC3\xA9", "\xF0\x9D\x84\x9E"}) EXPECT_TRUE(is_utf8(s)) << s;
  for (const std::string s : {"Caf\xE9", "\xC3", "\xED\xA0\x80", "\xC0\xAF"}) EXPECT_FALSE(is_utf8(s)) << s;
  EXPECT_EQ(code_page_to_wide("Caf\xE9 \x80", 1252), std::wstring(L"Caf\x00E9 \x20AC"));
}

TEST(WindowsText, OnlyLongNamesTakeTheLongForm) {
  EXPECT_EQ(windows_path("tune.cap"), L"tune.cap");
  EXPECT_EQ(windows_path("C:\\music\\tune.cap"), L"C:\\music\\tune.cap");
  const std::string long_name = "C:\\" + std::string(300, 'm') + "/tune.cap";
  EXPECT_EQ(windows_path(long_name), L"\\\\?\\C:\\" + std::wstring(300, L'm') + L"\\tune.cap");
  EXPECT_EQ(windows_path("\\\\server\\share\\" + std::string(300, 'm')),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'm'));
}

TEST(WindowsText, ErrorsInTheWordsOfThePosixProgram) {
  EXPECT_EQ(windows_error_text(ERROR_FILE_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(windows_error_text(ERROR_PATH_NOT_FOUND), "No such file or directory");
  EXPECT_EQ(windows_error_text(ERROR_ACCESS_DENIED), "Permission denied");
  EXPECT_EQ(windows_error_text(ERROR_SHARING_VIOLATION), "the file is in use by another program");
  EXPECT_EQ(windows_error_text(ERROR_DISK_FULL), "No space left on device");
  EXPECT_FALSE(windows_error_text(ERROR_INVALID_FUNCTION).empty());
}

}  // namespace
}  // namespace brevane
