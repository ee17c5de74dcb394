/*
 * Checks a target, turns it into a URI, hands that to a replaceable launcher and puts a failure
 * into words. The work runs on a short-lived thread that is joined at once, so the caller blocks
 * until the launcher returns. The launcher is the one piece of shared state; it is copied out
 * under its mutex, so the lock is not held during a launch.
 */
#include "platform/opener.hpp"

#include "platform/process.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>

namespace vorlandine::platform {

namespace {

// The shell's numbers for the same outcomes, which the page reads.
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;

std::mutex g_launcher_mu;
Launcher g_launcher = launch_with_gio;

// Needs a letter first, then letters, digits, "+", "-" or "." up to the colon: "mailto:a" passes,
// while ":a" and "1a:b" do not.
bool has_scheme(const std::string& s) {
  auto colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!g_ascii_isalpha(s[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = s[i];
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The writer reads this sentence as it stands, so it names the reason, never a number.
std::string shell_error(int n) {
  const char* why = n == kFileNotFound   ? "it isn't there"
                    : n == kAccessDenied ? "permission was refused"
                                         : "no app is set up to open it";
  return std::string("The desktop could not open it (") + why + ")";
}

}  // namespace

int launch_with_gio(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return 0;
  // Stays in force for errors outside the two GIO codes below.
  int n = kNoAssociation;
  if (error && error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_FOUND) n = kFileNotFound;
    else if (error->code == G_IO_ERROR_PERMISSION_DENIED) n = kAccessDenied;
  }
  if (error) g_error_free(error);
  return n;
}

Launcher set_launcher(Launcher launcher) {
  std::lock_guard lock(g_launcher_mu);
  // After the swap the parameter holds the previous launcher, which is what gets returned.
  std::swap(g_launcher, launcher);
  return launcher;
}

std::optional<std::string> target_uri(const std::string& target) {
  if (!target.empty() && target[0] == '/') {
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string out = uri;
    g_free(uri);
    return out;
  }
  if (has_scheme(target)) return target;
  return std::nullopt;
}

std::optional<std::string> open_with_system(const std::string& target) {
  Launcher launcher;
  {
    std::lock_guard lock(g_launcher_mu);
    launcher = g_launcher;
  }
  std::promise<std::optional<std::string>> answer;
  auto future = answer.get_future();
  std::thread opener([&] {
    prepare_thread_for_fatal_signals();
    try {
      auto uri = target_uri(target);
      struct stat st {};
      // Only paths are looked up on disk. Any stat failure counts as not there, and the launcher
      // is not called.
      if (!uri || (target[0] == '/' && ::stat(target.c_str(), &st) != 0)) {
        answer.set_value(shell_error(kFileNotFound));
        return;
      }
      int n = launcher(*uri);
      answer.set_value(n == 0 ? std::nullopt : std::optional<std::string>(shell_error(n)));
    } catch (...) {
      // An exception leaving the thread function would end the process, so it travels through the
      // promise to future.get() below.
      answer.set_exception(std::current_exception());
    }
  });
  opener.join();
  try {
    return future.get();
  } catch (...) {
    return std::string("opening it stopped short");
  }
}

}  // namespace vorlandine::platform
