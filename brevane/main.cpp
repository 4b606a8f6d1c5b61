// brevane: converts one ABC file into a score file.
#include <exception>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv) {
  brevane::FdSink out(STDOUT_FILENO);
  brevane::FdSink err(STDERR_FILENO);
  brevane::ConsoleInput in(STDIN_FILENO);
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  try {
    return brevane::run_program(args, out, err, in);
  } catch (const std::exception& e) {
    // A failure outside the conversion (the console itself): the run ends
    // abnormally with the reason on standard error.
    try {
      out.flush();
    } catch (...) {
    }
    std::string msg = std::string("brevane: ") + e.what() + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, msg.data(), msg.size());
    (void)ignored;
    return 1;
  }
}
