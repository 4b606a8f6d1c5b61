#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../ScoreData/Failure.h"
#include "PosixFiles.h"

namespace brevane {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The temporary file a signal handler has to remove.  A handler can reach no
// object, so this is the one piece of state of the program outside one: the
// path (published only while signals are blocked) and the dispositions the
// handlers replaced.
struct InterruptCleanup {
  std::atomic<const char*> path{nullptr};
  struct sigaction previous[kSignalCount] = {};
  bool installed[kSignalCount] = {};
};
InterruptCleanup interrupt_cleanup;

void on_interrupt(int sig) {
  const char* p = interrupt_cleanup.path.load();
  if (p != nullptr) ::unlink(p);
  // Give the signal back to the disposition the program had (normally the
  // default, which ends the process with the signal's status).
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) ::sigaction(sig, &interrupt_cleanup.previous[i], nullptr);
  ::raise(sig);
}

void install_handlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction old;
    if (::sigaction(kSignals[i], nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) continue;  // an ignored signal stays ignored
    struct sigaction sa = {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    interrupt_cleanup.previous[i] = old;
    if (::sigaction(kSignals[i], &sa, nullptr) == 0) interrupt_cleanup.installed[i] = true;
  }
}

void restore_handlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!interrupt_cleanup.installed[i]) continue;
    ::sigaction(kSignals[i], &interrupt_cleanup.previous[i], nullptr);
    interrupt_cleanup.installed[i] = false;
  }
}

// Holds SIGINT, SIGTERM and SIGHUP back while the temporary file comes into
// being or goes away, so that the handler never sees a half-done change.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// The folder part of a path, with its final slash; empty for the current folder.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What differs from call to call and from process to process.
uint64_t suffix_seed(unsigned attempt) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
         (static_cast<uint64_t>(::getpid()) << 20) ^ (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
}

[[noreturn]] void fail_with(const std::string& name, const char* verb, int error) {
  fail(std::string("cannot ") + verb + " " + name + ": " + std::strerror(error));
}

// The path the score replaces when it is written to `name`: `name` itself,
// or, when it is a symbolic link, the file the link names, through further
// links.  A link is followed only where the kernel's protection of shared
// folders would follow it on open: the link belongs to the user, or its folder
// is not both sticky and writable by everyone, or the link's owner owns the
// folder.  Otherwise anyone could plant a link in such a folder (/tmp, a
// group's music folder) and have the score replace a file they cannot write.
std::string replaced_path(const std::string& name) {
  std::string path = name;
  for (int links = 0; links < 40; ++links) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    const std::string folder = folder_of(path);
    struct stat dir;
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) fail_with(name, "create", errno);
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
      fail("cannot create " + name + ": it is another user's symbolic link in a shared folder");
    std::string to(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(path.c_str(), to.data(), to.size())) >= static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);
    if (n < 0) fail_with(name, "create", errno);
    to.resize(static_cast<size_t>(n));
    path = !to.empty() && to[0] == '/' ? to : folder + to;
  }
  fail_with(name, "create", ELOOP);
}

}  // namespace

OutputFile::OutputFile(const std::string& name) : name_(name), target_(replaced_path(name)) {
  begin_ = pos_ = buf_;
  end_ = buf_ + sizeof buf_;

  struct stat st;
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail_with(name_, "create", EISDIR);
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail_with(name_, "write", errno);

  std::string folder = folder_of(target_);
  for (unsigned attempt = 0;; ++attempt) {
    std::string path = folder + ".brevane-" + unique_suffix(suffix_seed(attempt));
    SignalBlock hold;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = fd;
      temp_ = std::move(path);
      interrupt_cleanup.path.store(temp_.c_str());
      install_handlers();
      break;
    }
    if ((errno != EEXIST && errno != EINTR) || attempt >= 100) fail_with(name_, "create", errno);
  }
  // A file that is replaced keeps its permissions.
  if (exists && S_ISREG(st.st_mode)) (void)::fchmod(static_cast<int>(file_), st.st_mode & 07777);
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
  restore_handlers();
}

void OutputFile::discard() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  if (temp_.empty()) return;
  SignalBlock hold;
  ::unlink(temp_.c_str());
  interrupt_cleanup.path.store(nullptr);
  temp_.clear();
}

void OutputFile::write_all(const char* p, size_t n) {
  if (file_ < 0) fail_with(name_, "write", EBADF);
  write_fully(static_cast<int>(file_), p, n, "cannot write " + name_ + ": ");
}

void OutputFile::commit() {
  flush();
  // No fsync: a successful run replaces the older score by design, the input
  // is still there to convert again, and the file systems order a replace by
  // rename after the writes before it.
  int fd = static_cast<int>(file_);
  file_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail_with(name_, "write", errno);
  SignalBlock hold;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail_with(name_, "create", errno);
  interrupt_cleanup.path.store(nullptr);
  temp_.clear();
  committed_ = true;
}

}  // namespace brevane
