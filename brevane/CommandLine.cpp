#include "CommandLine.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "Conversion.h"

namespace brevane {

ARGUMENTS scan_arguments(const std::vector<std::string_view>& args) {
  ARGUMENTS a;
  for (std::string_view S : args) {
    if (S.empty()) break;  // an empty argument ends the list
    if (S[0] == '/') {
      if (S.size() >= 2 && (S[1] == 'D' || S[1] == 'd')) a.DEBUGMODE = true;
    } else {
      a.S1.assign(S);
    }
  }
  return a;
}

ARGUMENTS scan_arguments(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int I = 1; I < argc; ++I) args.emplace_back(argv[I]);
  return scan_arguments(args);
}

std::string_view extension_of(std::string_view S1) {
  for (size_t i = S1.size(); i-- > 0;) {
    char c = S1[i];
    if (c == '.') return S1.substr(i);
    if (c == '/' || c == '\\' || c == ':') break;
  }
  return {};
}

std::string output_name(std::string_view S1) {
  std::string S2(S1.substr(0, S1.size() - extension_of(S1).size()));
  S2 += ".cap";
  return S2;
}

bool is_capella_name(std::string_view S1) {
  std::string_view E = extension_of(S1);
  if (E.size() != 4) return false;
  static constexpr char kCap[] = ".cap";
  for (size_t i = 0; i < 4; ++i) {
    char c = E[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCap[i]) return false;
  }
  return true;
}

std::string capella_input_refusal(std::string_view input_name) {
  std::string s = ">>> Inputfile ";
  s += input_name;
  s += " is already a Capella file!";
  return s;
}

bool input_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ConsoleInput::next(char& c) {
  for (;;) {
    ssize_t n = ::read(fd_, &c, 1);
    if (n == 1) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot read standard input");
  }
}

std::string ConsoleInput::read_line() {
  std::string s;
  char c;
  while (next(c) && c != '\n') s += c;
  return s;
}

void ConsoleInput::skip_line() {
  char c;
  while (next(c) && c != '\n') {
  }
}

int run_program(const std::vector<std::string_view>& args, ByteSink& out, ByteSink& err, ConsoleInput& in) {
  out.line(kBannerName);
  out.line(kBannerVersion);
  out.line(kBannerNotice);

  ARGUMENTS a = scan_arguments(args);
  std::string S1 = std::move(a.S1);
  if (S1.empty()) {
    out.write("ABC File: ");
    out.flush();
    S1 = in.read_line();
  }

  if (!input_exists(S1)) {
    out.line(">>> Inputfile " + S1 + " does not exist!");
  } else if (is_capella_name(S1)) {
    out.line(capella_input_refusal(S1));
  } else {
    run_conversion(S1, output_name(S1), a.DEBUGMODE, out, err);
  }

  if (!a.DEBUGMODE) {
    out.line(">>> Press Enter to continue");
    out.flush();
    in.skip_line();
  }
  out.flush();
  return 0;
}

}  // namespace brevane
