#include "platform/process.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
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
  // A file-size limit makes the write fail with its error instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  prepare_thread_for_fatal_signals();
  for (std::size_t i = 0; i < kCount; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, &g_previous[i]);
  }
}

void prepare_thread_for_fatal_signals() {
  // One stack per thread, kept for the thread's life: a thread that overflows its
  // own stack can only report on another one.
  thread_local bool prepared = false;
  if (prepared) return;
  prepared = true;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  constexpr std::size_t kSize = 64 * 1024;
  void* stack = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = kSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(stack, kSize);
    return;
  }
  // Given back when the thread ends; the signal stack is switched off first.
  struct Release {
    void* at;
    ~Release() {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ::munmap(at, kSize);
    }
  };
  thread_local Release release{stack};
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
