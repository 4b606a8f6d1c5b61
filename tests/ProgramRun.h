// Helpers of the whole-program tests: a fresh folder per test and a run of
// the built program with a pipe on each of its standard streams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace brevane::testutil {

// A new, empty folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/brevane-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    // Folders a test made read-only must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                              std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(*this / name, std::ios::binary);
    f << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(*this / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(*this / name); }
  // The names in the folder (not below it), sorted.
  std::vector<std::string> list(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? path_ : *this / sub))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

struct ProgramRun {
  int status = -1;  // the exit status, or -(signal number) when a signal ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

// Something to watch while the program runs: whenever `fd` is readable,
// `ready` is called with the program's process id (to send it a signal, say).
struct RunWatch {
  int fd;
  std::function<void(pid_t)> ready;
};

// Runs the built program with `args` in the folder `cwd`, `input` on its
// standard input (which is then closed), and collects both output streams.
inline ProgramRun run_brevane(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
                              const RunWatch* watch = nullptr) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all input
  ProgramRun r;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  std::vector<std::string> argv_s;
  argv_s.push_back(BREVANE_BINARY);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  size_t written = 0;
  int to_child = in[1];
  if (input.empty()) {
    ::close(to_child);
    to_child = -1;
  }
  int from_child[2] = {out[0], err[0]};  // -1 once at its end
  char buf[4096];
  while (from_child[0] >= 0 || from_child[1] >= 0) {
    struct pollfd p[4] = {{from_child[0], POLLIN, 0},
                          {from_child[1], POLLIN, 0},
                          {to_child, POLLOUT, 0},
                          {watch ? watch->fd : -1, POLLIN, 0}};
    if (::poll(p, 4, 10000) <= 0) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid, SIGKILL);
      break;
    }
    if (to_child >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(to_child);
        to_child = -1;
      }
    }
    if (watch && (p[3].revents & POLLIN)) watch->ready(pid);
    for (int i = 0; i < 2; ++i) {
      if (from_child[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(from_child[i], buf, sizeof buf);
      if (n > 0)
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        from_child[i] = -1;
    }
  }
  if (to_child >= 0) ::close(to_child);
  ::close(out[0]);
  ::close(err[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  return r;
}

// The three banner lines every run begins with.
inline const std::string kBanner =
    "Brevane Notation Converter\n"
    "Version 1.02 2002/11/03\n"
    "Converts ABC tune files into score files.\n";

inline const std::string kPause = ">>> Press Enter to continue\n";

// The four lines of a failed conversion.
inline std::string error_lines(const std::string& input_name) {
  return "\n>>> Error during conversion of file:\n>>>   " + input_name + "\n>>> Please check the abc-file!\n";
}

inline std::string created_line(const std::string& output_name) { return "\n>>> Capella file created: " + output_name + "\n"; }

}  // namespace brevane::testutil
