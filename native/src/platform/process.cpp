#include "platform/process.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace vorlandine::platform {

void random_bytes(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
}

bool read_random(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) return false;
  }
  return true;
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string kernel_release() {
  struct utsname u {};
  if (::uname(&u) != 0) return "";
  return u.release;
}

std::vector<std::string> stack_function_names(std::size_t max) {
  void* addresses[128];
  int n = ::backtrace(addresses, static_cast<int>(std::min<std::size_t>(max, 128)));
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    // A return address may lie just past its caller (after a call that does
    // not return); one byte back is inside the calling function.
    void* at = i == 0 ? addresses[i] : static_cast<char*>(addresses[i]) - 1;
    if (!::dladdr(at, &info) || !info.dli_sname) continue;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    out.emplace_back(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
  }
  return out;
}

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kCount];
void (*g_handler)(int) = nullptr;
std::atomic<bool> g_installed{false};

void on_signal(int sig, siginfo_t*, void*) {
  if (g_handler) g_handler(sig);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  ::raise(sig);
}

}  // namespace

void install_fatal_signal_handler(void (*handler)(int)) {
  if (g_installed.exchange(true)) return;
  g_handler = handler;
  // The first backtrace loads its unwinder; do that now, not while crashing.
  void* warm[2];
  ::backtrace(warm, 2);
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
  for (std::size_t i = 0; i < kCount; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, &g_previous[i]);
  }
}

const char* fatal_signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
  }
}

long realtime_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long>(now.tv_sec);
}

void make_folder(const char* path) { ::mkdir(path, 0755); }

bool write_whole_file(const char* path, const char* data, std::size_t size) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace vorlandine::platform
