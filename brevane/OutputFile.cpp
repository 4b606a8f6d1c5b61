#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../ScoreData/Failure.h"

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

// Six letters and digits that differ from call to call and from process to process.
std::string unique_suffix(unsigned attempt) {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
               (static_cast<uint64_t>(::getpid()) << 20) ^ (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  std::string s;
  for (int i = 0; i < 6; ++i) {
    s += kDigits[x % 36];
    x /= 36;
  }
  return s;
}

}  // namespace

OutputFile::OutputFile(const std::string& name) : name_(name), target_(name) {
  begin_ = pos_ = buf_;
  end_ = buf_ + sizeof buf_;

  // Replacing a symbolic link would cut the link; replace the file it names.
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail_with("create", EISDIR);
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail_with("write", errno);

  std::string folder = folder_of(target_);
  for (unsigned attempt = 0;; ++attempt) {
    std::string path = folder + ".brevane-" + unique_suffix(attempt);
    SignalBlock hold;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = std::move(path);
      interrupt_cleanup.path.store(temp_.c_str());
      install_handlers();
      break;
    }
    if ((errno != EEXIST && errno != EINTR) || attempt >= 100) fail_with("create", errno);
  }
  // A file that is replaced keeps its permissions.
  if (exists && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
  restore_handlers();
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temp_.empty()) return;
  SignalBlock hold;
  ::unlink(temp_.c_str());
  interrupt_cleanup.path.store(nullptr);
  temp_.clear();
}

void OutputFile::fail_with(const char* verb, int error) {
  fail(std::string("cannot ") + verb + " " + name_ + ": " + std::strerror(error));
}

void OutputFile::write_all(const char* p, size_t n) {
  if (fd_ < 0) fail_with("write", EBADF);
  if (int error = write_fully(fd_, p, n)) fail_with("write", error);
}

void OutputFile::flush() {
  size_t n = static_cast<size_t>(pos_ - begin_);
  pos_ = begin_;
  write_all(begin_, n);
}

void OutputFile::overflow(size_t) { flush(); }

void OutputFile::write_through(const char* p, size_t n) { write_all(p, n); }

void OutputFile::commit() {
  flush();
  // No fsync: a successful run replaces the older score by design, the input
  // is still there to convert again, and the file systems order a replace by
  // rename after the writes before it.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail_with("write", errno);
  SignalBlock hold;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail_with("create", errno);
  interrupt_cleanup.path.store(nullptr);
  temp_.clear();
  committed_ = true;
}

}  // namespace brevane
