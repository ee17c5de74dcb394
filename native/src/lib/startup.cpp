#include "lib/startup.hpp"

#include "lib/buffer_state.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/setup.hpp"
#include "base/version.hpp"
#include "opens/handover.hpp"
#include "opens/pending_opens.hpp"
#include "platform/gtk_window.hpp"
#include "telemetry/client.hpp"
#include "telemetry/panic_hook.hpp"

extern char** environ;

namespace vorlandine {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

[[noreturn]] void crash(const std::string& message) {
  // Recorded only once the crash folder is known (the hook's own rule).
  telemetry::record_panic_crash();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

bool is_outside_webview_variable(std::string_view name) {
  const std::string n = upper(name);
  return n.starts_with("WEBVIEW2_") || n.starts_with("WEBKIT_INSPECTOR") || n == "SSLKEYLOGFILE";
}

std::vector<std::string> clean_environment() {
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    names.emplace_back(entry.substr(0, entry.find('=')));
  }
  std::vector<std::string> removed;
  for (const auto& name : names) {
    if (!is_outside_webview_variable(name)) continue;
    if (unsetenv(name.c_str()) != 0)
      crash("failed to remove environment variable `" + name + "`: " + std::strerror(errno));
    removed.push_back(name);
  }
  return removed;
}

int run(int argc, char** argv) {
  // Before any thread or library starts: the environment is not safe to change later.
  clean_environment();
  telemetry::install_panic_hook();

  auto launch_paths = opens::collect_path_arguments(argc, argv);
  // A running instance takes the paths and this start ends here, having made nothing.
  if (auto code = opens::hand_over_or_continue(launch_paths)) return *code;

  int code = platform::shell::run(std::string(kIdentifier), [paths = std::move(launch_paths)]() mutable {
    if (auto error = setup_app(std::move(paths))) crash("Failed to setup app: " + *error);
  });
  // Ended through its own quit: whatever was unsaved was landed or kept, so the next start has
  // nothing to tell of this run.
  (void)write_buffer_state(false);
  // The last sending pass, at most 2 s, before the process ends.
  telemetry::flush_at_exit();
  return code;
}

void end_process(int code) {
  // Every word is on disk before the loop ends; what remains in the process is only memory.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace vorlandine
