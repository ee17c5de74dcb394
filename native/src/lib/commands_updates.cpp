/*
 * Registers the updater's commands on the command table and builds the host record they work on.
 * The handlers hold that host by reference, so it has to outlive the table, and failures leave
 * them as a thrown CommandError. The host takes its hosts, client and plugin settings from
 * update_site(), its version and channel from this copy, and callbacks that lead to the runtime,
 * the settings files and the system opener. Installing is put off: the installer given to the host
 * makes the real one only when it is called.
 */
#include "lib/commands_updates.hpp"

#include <filesystem>

#include "base/app_config.hpp"
#include "base/version.hpp"
#include "lib/buffer_state.hpp"
#include "lib/runtime.hpp"
#include "platform/app_paths.hpp"
#include "platform/install_support.hpp"
#include "platform/opener.hpp"
#include "platform/package_identity.hpp"
#include "platform/process.hpp"
#include "settings/settings.hpp"
#include "updates/check.hpp"
#include "updates/install.hpp"
#include "updates/restart.hpp"

namespace vorlandine {

void add_update_commands(CommandTable& t, updates::UpdaterHost& host) {
  t.add("update_state", Runs::task, [&host](Args&) { return updates::to_json(updates::current_state(host)); });
  t.add("update_check", Runs::task, [&host](Args&) { return updates::to_json(updates::check_and_download_update(host)); });
  t.add("update_restart", Runs::task, [&host](Args&) -> Json {
    // The result is a variant with two named cases: an outcome answers its kind, a failed install
    // becomes the command's error. Whatever else it holds answers null.
    auto r = updates::update_restart(host);
    if (auto* o = std::get_if<updates::RestartOutcome>(&r)) return Json{{"kind", o->kind}};
    if (auto* f = std::get_if<updates::InstallFailed>(&r)) throw CommandError(f->message);
    return nullptr;
  });
  t.add("update_release_notes", Runs::task, [&host](Args& a) -> Json {
    auto version = a.opt_text("version");
    // The second alternative of the variant is the error text, hence the test on index 1 before
    // the address is read.
    auto address = updates::release_notes_address(version, host.hosts);
    if (address.index() == 1) throw CommandError(std::get<1>(address));
    // An empty std::function would throw bad_function_call when called, so its absence is answered
    // as a command error first.
    if (!host.open_with_system) throw CommandError("opening it stopped short");
    if (auto e = host.open_with_system(std::get<0>(address))) throw CommandError(*e);
    return nullptr;
  });
}

std::string os_version_header(std::string_view release) {
  // A release with no leading digit, such as "rc1", gives an empty string.
  std::string out;
  int parts = 0;
  std::size_t i = 0;
  while (i < release.size() && parts < 3) {
    std::size_t start = i;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') ++i;
    if (i == start) break;
    // The dot is written only before a later group, so the result has no trailing one: "6." gives
    // "6".
    if (parts) out += '.';
    out.append(release.substr(start, i - start));
    ++parts;
    if (i < release.size() && release[i] == '.') ++i;
    else break;
  }
  return out;
}

namespace {

std::filesystem::path program_dir() {
  // The error_code overload keeps a failed read from throwing; the working directory then stands
  // in for the program's folder.
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : p.parent_path();
}

// The install on this system, made only when an install is asked for.
class LazyInstaller final : public updates::Installer {
 public:
  std::optional<std::string> install(const updates::PendingUpdate& update) override {
    auto data = app_data_dir();
    if (!data) return "the app data folder could not be located";
    updates::LinuxInstaller real({*data / "updates", program_dir(), "vorlandine", {}, std::string(version())});
    return real.install(update);
  }
};

}  // namespace

// Worked out on the first call and kept in a function static, so the reference stays good for the
// rest of the run.
const std::string& this_copy_channel() {
  static const std::string channel = updates::install_channel(program_dir());
  return channel;
}

std::unique_ptr<updates::UpdaterHost> make_updater_host(EventSink& events, Runtime& runtime) {
  auto h = std::make_unique<updates::UpdaterHost>();
  // The host keeps a pointer to events, and its spawn callbacks a reference to runtime, so both
  // must outlive it.
  h->events = &events;
  auto site = update_site();
  h->hosts = std::move(site.hosts);
  h->client = std::make_shared<const net::Client>(std::move(site.client));
  h->plugins = std::move(site.plugins);
  h->version = std::string(version());
  h->os_version = os_version_header(platform::kernel_release());
  h->arch = platform::machine_architecture();
  h->channel = this_copy_channel();
  h->package_family_name = [] { return platform::package_family_name(); };
  h->settings_path = [] { return settings::settings_json_path(); };
  h->buffer_state_path = [] { return buffer_state_path(); };
  h->pid = platform::process_id();
  h->spawn = [&runtime](std::function<void()> f) { runtime.spawn(std::move(f)); };
  h->spawn_blocking = [&runtime](std::function<void()> f) { runtime.spawn_blocking(std::move(f)); };
  h->installer = std::make_shared<LazyInstaller>();
  h->open_with_system = [](const std::string& address) { return platform::open_with_system(address); };
  // What an earlier install left (the version it replaced, or a partial unpacking).
  if (auto data = app_data_dir()) runtime.spawn_blocking([root = *data / "updates"] { updates::remove_earlier_installs(root); });
  return h;
}

}  // namespace vorlandine
