/*
 * Builds the one Desktop that holds the running program and wires its parts together. A message
 * from the page enters through the web view's on_message, passes through CommandChannel and
 * Dispatcher to the command table, and its answer is posted back to the main thread; events go the
 * other way through PageEvents. setup_app keeps a strict order: the quit protocol and updater come
 * before the commands that hold them, the web view and menu bar before the window that contains
 * both, and all of these before the test driver and the first page load. Quit requests from the
 * window, the menu and the session's end meet in the same QuitProtocol.
 */
#include "lib/setup.hpp"
#include "base/strict_json.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <variant>

#include "base/app_config.hpp"
#include "lib/asset_server.hpp"
#include "platform/app_paths.hpp"
#include "lib/bridge.hpp"
#include "lib/command_channel.hpp"
#include "lib/commands_desktop.hpp"
#include "lib/commands_export.hpp"
#include "lib/commands_stores.hpp"
#include "lib/commands_tutorials.hpp"
#include "lib/commands_updates.hpp"
#include "lib/commands_watcher.hpp"
#include "lib/dispatcher.hpp"
#include "lib/folder_host.hpp"
#include "lib/menu.hpp"
#include "lib/quit.hpp"
#include "base/version.hpp"
#include "platform/fence_messages.hpp"
#include "platform/gtk_window.hpp"
#include "platform/print.hpp"
#include "platform/menu_bar.hpp"
#include "platform/package_identity.hpp"
#include "platform/refusing_fs.hpp"
#include "platform/session_end.hpp"
#include "platform/system_theme.hpp"
#include "platform/test_driver.hpp"
#include "platform/webview.hpp"
#include "settings/settings.hpp"
#include "lib/buffer_state.hpp"
#include "lib/commands_core.hpp"
#include "lib/commands_telemetry.hpp"
#include "lib/telemetry_start.hpp"
#include "platform/clipboard.hpp"
#include "cloud/cloud_folders.hpp"
#include "opens/handover.hpp"
#include "opens/pending_opens.hpp"
#include "lib/commands_opened.hpp"
#include "vault/folder_facts.hpp"
#include "telemetry/client.hpp"
#include "telemetry/panic_hook.hpp"
#include "recovery/recovery_store.hpp"
#include "updates/background.hpp"
#include "window_color/window_color.hpp"

namespace vorlandine {

namespace {

// 65,536 bytes. A message of exactly that size is still echoed to the test driver; a larger one is
// handled as usual and only its echo is dropped.
constexpr std::size_t kDriverEchoLimit = 64 * 1024;

// Follows the kernel's link to the running binary, so /opt/app/bin/program gives /opt/app/bin
// whatever the working directory is. If the link cannot be read the answer is ".", and paths built
// on it become relative to the working directory.
std::string exe_dir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

// Events from any thread reach the page on the main thread.
class PageEvents final : public EventSink {
 public:
  std::function<void(std::string, std::string)> deliver;  // main thread
  // The name and payload are copied into the posted task, because the caller's string_view and
  // Json may be gone by the time it runs. Whether deliver is set is tested when the task runs, not
  // when the event is emitted; an event whose task finds it empty is dropped.
  void emit(std::string_view event, const Json& payload) override {
    platform::shell::post([this, e = std::string(event), p = payload.dump()] {
      if (deliver) deliver(e, p);
    });
  }
};

// The system's dialogs; under the test driver, the answers a test queued, once it queued any.
class DesktopDialogs final : public dialogs::DialogProvider {
 public:
  std::optional<std::string> show(const dialogs::Request& request) override {
    return scripting_ ? scripted_.show(request) : gtk_.show(request);
  }
  // Queues one answer per array entry: a string is the chosen path, anything else is a cancelled
  // dialog. For example ["/tmp/a", null] queues one choice and then one cancel. An empty array
  // queues nothing but still switches away from the GTK dialogs.
  void script(const nlohmann::json& answers) {
    for (const auto& a : answers) {
      if (a.is_string()) scripted_.answer(a.get<std::string>());
      else scripted_.cancel();
    }
    // Set after the loop, so a dialog that sees the first switch finds its answers already queued.
    // Nothing sets it back: from here on show() asks scripted_ for the rest of the run.
    scripting_ = true;
  }
  // Lists the requests scripted_ has recorded; those that went to the GTK dialogs are not among
  // them.
  std::vector<dialogs::Request> shown() const { return scripted_.shown(); }

 private:
  dialogs::GtkDialogs gtk_;
  dialogs::ScriptedDialogs scripted_;

 public:
  void set_parent(std::function<GtkWindow*()> parent) { gtk_.set_parent(std::move(parent)); }

 private:
  std::atomic<bool> scripting_{false};
};

// Everything the running program holds; made once, never torn down.
struct Desktop {
  // Members are initialised in the order they are declared, so table and runtime must stay above
  // dispatcher, and events, runtime and dialogs above folders, which are constructed from them.
  CommandTable table;
  Runtime runtime;
  Dispatcher dispatcher{table, runtime};
  // The lambda reaches the dispatcher through this, so a Desktop must stay at the address where it
  // was made.
  CommandChannel channel{[this](std::string_view name, Json args, Reply reply) {
    dispatcher.forward_read_call(name, std::move(args), std::move(reply));
  }};
  PageEvents events;
  DesktopDialogs dialogs;
  platform::GtkPrinter printer;
  FolderHost folders{events, runtime, dialogs};
  // This and the other unique_ptr members start null and are filled by setup_app or
  // start_test_driver. Callbacks that can run before that, or in a run without a driver, test the
  // pointer first.
  std::unique_ptr<quit::QuitProtocol> quit;
  std::unique_ptr<platform::WebView> webview;
  std::unique_ptr<platform::MainWindow> window;
  GtkWidget* menu_bar = nullptr;
  platform::SessionEnd session;
  opens::PendingOpens pending_opens;
  std::unique_ptr<opens::OpenReceiver> receiver;
  std::unique_ptr<platform::TestDriver> driver;
  std::unique_ptr<updates::UpdaterHost> updater;
};

// Null until setup_app makes the Desktop. It lets quit_requested_by_shell, which takes no
// argument, find the program's quit protocol.
Desktop* g_desktop = nullptr;

// Where the page keeps its storage: local app data, inside the package's own storage
// when the program runs from a package.
std::string webview_storage_dir(const std::string& identifier) {
  // With no local data folder the page's storage falls back to the cache folder plus the
  // identifier.
  const auto local = local_app_data_dir();
  if (!local) return user_cache_dir() + "/" + identifier;
  // The package path is built beside the local folder, not inside it: for /home/a/share/app,
  // family F and identifier id it is /home/a/share/Packages/F/LocalCache/Local/id.
  if (auto family = platform::package_family_name())
    return (local->parent_path() / "Packages" / *family / "LocalCache" / "Local" / identifier).string();
  // Outside a package the local folder is used as it stands, with no identifier added.
  return local->string();
}

// Serves both as the web view's callback and as a direct call from setup_app. It does not return,
// so no caller goes on to show a page without the fence.
[[noreturn]] void fence_failed(std::string error) {
  std::fprintf(stderr, "Vorlandine could not start safely: the page's network fence: %s\n", error.c_str());
  std::fflush(stderr);
  // Ends the process at once, without running static destructors or atexit handlers.
  std::_Exit(1);
}

// Connects the test driver if the environment names one and answers its requests. The handlers use
// webview, window and menu_bar without testing them, so setup_app calls this only once all three
// exist. It holds d by reference, which works because the Desktop is never destroyed.
void start_test_driver(Desktop& d) {
  d.driver = platform::TestDriver::connect_from_env([&d](const nlohmann::json& req, auto reply) {
    const std::string op = req.value("op", "");
    if (op == "eval") {
      // The reply is copied into the callback so that it can still be sent if the script ends
      // after this handler has returned. On success the string is the script's value as JSON; on
      // failure the same string is the error text.
      d.webview->run_async_script(req.value("script", ""), [reply](bool ok, std::string json) {
        if (ok) reply({{"ok", true}, {"value", parse_bounded<nlohmann::json>(json)}});
        else reply({{"ok", false}, {"error", json}});
      });
    } else if (op == "screenshot") {
      std::string error;
      bool ok = d.window->screenshot(req.value("path", ""), &error, req.value("screen", false));
      reply({{"ok", ok}, {"error", error}});
    } else if (op == "menu") {
      Json menus = Json::array();
      for (const auto& m : platform::read_gtk_menu_bar(d.menu_bar)) {
        Json items = Json::array();
        for (const auto& i : m.items)
          items.push_back(i.separator ? Json{{"separator", true}}
                                      : Json{{"id", i.id}, {"label", i.label}, {"shortcut", i.shortcut}});
        menus.push_back({{"title", m.title}, {"items", items}});
      }
      reply({{"ok", true}, {"menus", menus}, {"accel_groups", platform::accel_group_count(d.window->gtk())}});
    } else if (op == "print-to-file") {
      // GTK's own file printer, without its window: what a job holds can be read back.
      auto path = req.value("path", "");
      // An absent path and an empty one are treated alike: both are passed on as nullopt, not as
      // an empty file name.
      d.printer.send_to_file(path.empty() ? std::nullopt : std::optional<std::string>(path));
      reply({{"ok", true}});
    } else if (op == "print-windows") {
      Json shown = Json::array();
      for (const auto& w : platform::shown_print_windows(d.window->gtk()))
        shown.push_back({{"title", w.title}, {"modalOverMain", w.modal_over_main}, {"drawn", w.drawn}});
      reply({{"ok", true}, {"shown", shown}});
    } else if (op == "print-windows-cancel") {
      reply({{"ok", true}, {"cancelled", platform::cancel_print_windows()}});
    } else if (op == "menu-activate") {
      reply({{"ok", platform::activate_gtk_menu_item(d.menu_bar, req.value("item", ""))}});
    } else if (op == "menu-open") {
      reply({{"ok", platform::open_gtk_menu(d.menu_bar, req.value("index", -1))}});
    } else if (op == "key") {
      bool ok = d.window->send_key(req.value("key", ""), req.value("ctrl", false), req.value("shift", false),
                                   req.value("alt", false), d.webview->widget());
      reply({{"ok", ok}});
    } else if (op == "page-origin") {
      auto [x, y] = d.window->screen_origin_of(d.webview->widget());
      reply({{"ok", true}, {"x", x}, {"y", y}});
    } else if (op == "resize") {
      auto [w, h] = d.window->resize(req.value("width", 0), req.value("height", 0));
      reply({{"ok", true}, {"width", w}, {"height", h}});
    } else if (op == "release-page") {
      d.webview->release_page();
      reply({{"ok", true}});
    } else if (op == "commands") {
      // The names this program answers, for the test that holds both hosts to one contract.
      reply({{"ok", true}, {"names", d.table.names()}});
    } else if (op == "script-dialogs") {
      // The next dialogs answer these paths (null: cancelled) instead of asking anyone.
      d.dialogs.script(req.value("answers", nlohmann::json::array()));
      reply({{"ok", true}});
    } else if (op == "dialogs-shown") {
      // A request without a title or proposed name shows an empty string, while one without a
      // start folder shows null.
      nlohmann::json shown = nlohmann::json::array();
      for (const auto& r : d.dialogs.shown())
        shown.push_back({{"title", r.title.value_or("")},
                         {"proposedName", r.proposed_name.value_or("")},
                         {"start", r.start ? nlohmann::json(*r.start) : nlohmann::json()}});
      reply({{"ok", true}, {"shown", shown}});
    } else if (op == "refuse-writes") {
      // Writes beneath these folders answer this error number until a call with none: words
      // that cannot be saved, for tests that run as root. Nothing else reaches this layer.
      const auto under = req.value("under", nlohmann::json::array());
      // Entries that are not strings are skipped, so a list holding only such entries has the same
      // effect as an empty list: it ends the refusal.
      std::vector<std::string> folders;
      for (const auto& f : under)
        if (f.is_string()) folders.push_back(f.get<std::string>());
      refuse_writes_beneath(std::move(folders), req.value("code", EACCES));
      reply({{"ok", true}});
    } else if (op == "pending-reports") {
      // What would leave the machine next, for the tests that hold it to the privacy rule.
      Json requests = Json::array();
      // Without registered telemetry the reply is still ok, with an empty list of requests.
      if (auto state = telemetry::registered_telemetry())
        for (auto& [type, body] : telemetry::pending_requests(*state)) requests.push_back({{"type", type}, {"body", body}});
      reply({{"ok", true}, {"requests", requests}});
    } else if (op == "window-colours") {
      // What GTK paints behind the page now: the window's own colour and the web view's.
      auto hex = [](window_color::Rgba c) {
        // Seven characters and the closing null fill the eight bytes exactly. Red 25, green 23 and
        // blue 20 give "#191714".
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
        return std::string(text);
      };
      reply({{"ok", true}, {"window", hex(d.window->background())}, {"page", hex(d.webview->background())}});
    } else if (op == "close") {
      d.window->close();
      reply({{"ok", true}});
    } else if (op == "session-end") {
      // The query runs before blocked() is read, so the reply also shows a block that the query
      // itself brought about through the quit protocol.
      bool allowed = d.session.query();
      reply({{"ok", true}, {"allowed", allowed}, {"blocked", d.session.blocked()}});
    } else {
      reply({{"ok", false}, {"error", "unknown op"}});
    }
  });
}

// Starts from the default seams and replaces those that need this Desktop or the GTK main loop; a
// seam not assigned here keeps its default. The protocol itself then needs to know nothing of
// windows or the page.
quit::Seams quit_seams(Desktop& d) {
  quit::Seams s = quit::default_seams();
  // Trusted only when this process wrote it; otherwise unsaved words are assumed.
  s.read_buffer_dirty = [] { return read_buffer_dirty(); };
  // The protocol hands over its payload as JSON text, while PageEvents takes a Json value, so the
  // text is parsed here and written out again on its way to the page.
  s.emit = [&d](std::string_view event, const std::string& payload) {
    d.events.emit(event, parse_bounded<Json>(payload));
  };
  s.exit_app = [] { platform::shell::request_exit(0); };
  s.post_to_main = [](std::function<void()> task) { platform::shell::post(std::move(task)); };
  // Before the window exists the question is asked without a parent.
  s.ask_quit_anyway = [&d] {
    return platform::ask_yes_no(d.window ? d.window->gtk() : nullptr, std::string(quit::kQuestionTitle),
                                std::string(quit::kQuestionText));
  };
  // Paired with release_session_block below: one holds the session's end with a reason, the other
  // lets it go.
  s.block_session_end = [&d] { d.session.block(std::string(quit::kBlockReason)); };
  s.release_session_block = [&d] { d.session.release(); };
  return s;
}

// The fields are filled by position, so their order must match MenuEventSeams: ask to quit, exit,
// emit. The first returns true only when the quit is already decided; any other answer must not
// lead to the exit.
menu::MenuEventSeams menu_seams(Desktop& d) {
  return menu::MenuEventSeams{
      [&d] { return d.quit->request_quit() == quit::Ask::decided; },
      [] { platform::shell::request_exit(0); },
      [&d](std::string_view event, const std::string& payload) { d.events.emit(event, parse_bounded<Json>(payload)); },
  };
}

}  // namespace

// The result points into config and is valid only as long as config is. If two windows carry the
// label the first one wins; null means there is none.
const WindowConfig* find_main_window(const AppConfig& config) {
  for (const auto& w : config.windows)
    if (w.label == "main") return &w;
  return nullptr;
}

std::optional<std::string> setup_app(std::vector<std::string> launch_paths) {
  return setup_app(app_config(), std::move(launch_paths));
}

// Returns nullopt once the program is up, or the text of the error that stopped it. Failures that
// leave a usable window, such as the open receiver's, are only printed.
std::optional<std::string> setup_app(const AppConfig& config, std::vector<std::string> launch_paths) {
  // Its outcome is not looked at: the settings have their own handling.
  (void)settings::load_settings_at_start(settings::settings_json_path(), version());

  // Checked before the Desktop is made, so a configuration without this window leaves g_desktop
  // null.
  const WindowConfig* main_window = find_main_window(config);
  if (!main_window) return "the configuration has no window labelled \"main\"";
  auto* d = g_desktop = new Desktop();

  // Made first because the desktop commands below are given its raw pointer, and the menu and
  // window handlers call it.
  d->quit = std::make_unique<quit::QuitProtocol>(quit_seams(*d));
  d->updater = make_updater_host(d->events, d->runtime);
  CoreServices core;
  // The hooks are filled in before add_core_commands receives core.
  fill_telemetry_settings_hooks(*core.settings_hooks);
  core.settings_hooks->restart_update_check = [d] { updates::restart_update_check(*d->updater); };
  // A changed appearance reaches the window's own colour at once, not at the next start.
  core.settings_hooks->set_theme = [d](const std::string& appearance) {
    // The system's theme is read on the main thread, where GTK's settings live.
    platform::shell::post([d, appearance] {
      // Window and web view are each tested because a posted change may run before they are made.
      // Both get the same colour, so no edge of another shade shows around the page.
      auto system = platform::read_system_appearance();
      auto background = window_color::window_background(appearance, window_color::system_prefers_dark(system));
      if (d->window) d->window->set_background(background);
      if (d->webview) d->webview->set_background(background);
    });
  };
  add_core_commands(d->table, core);
  add_update_commands(d->table, *d->updater);
  add_report_commands(d->table, ReportCommandHooks{
                                    [] { return app_data_dir(); },
                                    [](const std::string& text) { return platform::copy_to_clipboard(text); },
                                    [](const std::string& path) {
                                      return cloud::cloud_providers_for(path, cloud::home_folder(),
                                                                        cloud::windows_cloud_roots(),
                                                                        [](const std::string&) { return false; });
                                    },
                                    feedback_url(),
                                    report_poster(),
                                });
  add_folder_commands(d->table, d->folders);
  add_vault_commands(d->table, d->folders);
  add_play_store_commands(d->table, d->folders);
  add_recovery_commands(d->table, d->folders);
  add_versions_commands(d->table, d->folders);
  add_formats_commands(d->table, d->folders);
  add_tutorials_commands(d->table, d->folders);
  add_export_commands(d->table, ExportHost{d->runtime, d->dialogs,
                                           []() -> std::optional<std::string> {
                                             auto local = local_app_data_dir();
                                             if (!local) return std::nullopt;
                                             return local->string();
                                           },
                                           [d](const std::string& target) { return d->folders.open_with_system(target); },
                                           [d](const std::string& suggested) { return export_start_folder(d->folders, suggested); },
                                           [d](const platform::PrintJob& job) { return d->printer.print(job); }});
  add_watcher_commands(d->table, d->folders);
  add_opened_commands(d->table, d->folders, d->pending_opens);
  // The pending paths are read afresh on each call, so the answer follows what pending_opens holds
  // at that moment.
  d->folders.holds_opened_path = [d](const std::string& folder) {
    return vault::holds_opened_path(d->pending_opens.readable_paths(), folder);
  };
  add_desktop_commands(d->table, DesktopCommandHooks{
                                     d->quit.get(),
                                     [] { return window_color::accent_colour(platform::read_system_appearance()); },
                                     platform::system_steady_caret,
                                     [d] {
                                       if (d->driver) d->driver->notify({{"event", "painted"}});
                                     },
                                 });

  // Colours: the writer's appearance, else the system's theme; read once, before the window.
  const std::string appearance = settings::load_settings(settings::settings_json_path()).appearance;
  auto system = platform::read_system_appearance();
  platform::mirror_portal_scheme(system);
  // One value serves both the web view and the window, so they match from the first frame. A
  // stored appearance of "dark" gives #191714, whatever the system prefers.
  auto background = window_color::window_background(appearance, window_color::system_prefers_dark(system));
  auto theme = window_color::window_theme(appearance);

  platform::WebViewSetup web;
  const std::string storage = webview_storage_dir(config.identifier);
  web.data_dir = storage + "/webview-data";
  web.cache_dir = storage + "/webview-cache";
  web.extension_dir = exe_dir() + "/" + kFenceExtensionDir;
  web.background = background;
  // The handler keeps its own copies of the assets and the content policy, so it does not depend
  // on config outliving setup.
  web.serve_page = [assets = embedded_assets(), csp = config.release_csp](std::string_view path) {
    AssetResponse r = serve_asset(assets, path, csp);
    return platform::PageResponse{r.status, std::move(r.content_type), std::move(r.body), std::move(r.csp)};
  };
  web.channel.handler_name = std::string(bridge::kHandlerName);
  web.channel.user_script = bridge::user_script();
  web.channel.event_script = bridge::emit_script;
  web.channel.not_ready_reply = bridge::reply_error("the host is not ready");
  web.on_message = [d](std::string_view message, bool local, std::function<void(std::string)> answer) {
    // The harness hears each call but a large one (a script's save, an export): reading and
    // echoing it would hold this thread, and the harness would time its own echo.
    if (d->driver && message.size() <= kDriverEchoLimit)
      if (auto call = bridge::parse_call(message))
        d->driver->notify({{"event", "call"}, {"name", call->command}, {"args", nlohmann::json(std::move(call->args))}});
    // A command may finish on another thread, so the answer is posted and the page's callback runs
    // on the main thread. The echo above parsed the message separately; moving its arguments out
    // leaves the message handled here whole.
    d->channel.handle(message, "main", local, [answer = std::move(answer)](Answer a) {
      std::string reply = a.ok ? bridge::reply_ok(a.text) : bridge::reply_error(a.text);
      platform::shell::post([answer, reply = std::move(reply)] { answer(reply); });
    });
  };
  web.on_fence_failed = fence_failed;
  // The address is copied into the callback, which may run long after config is gone.
  web.on_page_ended = [d, url = main_window->url](std::string reason) {
    std::fprintf(stderr, "Vorlandine: the page's web process ended (%s); reloading the page\n", reason.c_str());
    // The recovery copies the page was keeping stay on disk; let go of its owners so the
    // page that comes back can claim them and offer the words.
    recovery::release_all_recovery();
    // The reason travels in the query, so the new page can tell a reload from a first start:
    // "index.html" with reason "crashed" ends in "index.html?ended=crashed". The recovery owners
    // must be released before this load, or the new page could find its copies still claimed.
    d->webview->load(std::string(kAssetOrigin) + url + "?ended=" + reason);
  };
  // Both variables must be present; their values are not looked at.
  web.hold_page = std::getenv("VORLANDINE_TEST_DRIVER") && std::getenv("VORLANDINE_TEST_HOLD_PAGE");
  if (!std::filesystem::exists(web.extension_dir + "/" + kFenceModuleName))
    fence_failed("the request hook is missing from " + web.extension_dir);
  d->webview = platform::WebView::create(std::move(web));
  if (!d->webview) return "the web view could not be made";
  // Set only now, since it needs the web view. The page gets each event first and the driver, if
  // there is one, hears of it afterwards.
  d->events.deliver = [d](std::string event, std::string payload) {
    d->webview->emit(event, payload);
    if (d->driver) d->driver->notify({{"event", "emit"}, {"name", event}, {"payload", parse_bounded<Json>(payload)}});
  };

  // The menu bar above the page; its items mean nothing here and go to the page by id.
  std::string menu_error;
  d->menu_bar = platform::build_gtk_menu_bar(
      menu::menu_bar(platform::package_family_name().has_value()),
      platform::MenuBarHandlers{
          [d](const std::string& id) { menu::on_menu_event(menu_seams(*d), id); },
          [d](platform::EditCommand command) {
            // An edit command that has a page action travels like a menu item, so the page can
            // handle it; the others go straight to the web engine.
            if (auto action = menu::page_edit_action(command))
              menu::on_menu_event(menu_seams(*d), *action);
            else
              d->webview->editing_command(menu::engine_edit_command(command));
          },
      },
      &menu_error);
  if (!d->menu_bar) return menu_error;
  // The window takes the menu bar and the web view's widget as its content, so both must exist by
  // now. Its last argument sends a close request through the quit protocol instead of ending the
  // program directly.
  d->window = std::make_unique<platform::MainWindow>(*main_window, background, theme,
                                                     platform::above(d->menu_bar, d->webview->widget()),
                                                     [] { quit_requested_by_shell(); });
  // The parent is looked up each time it is asked for, not fixed here.
  d->dialogs.set_parent([d] { return d->window ? d->window->gtk() : nullptr; });
  d->printer.set_parent([d] { return d->window ? d->window->gtk() : nullptr; });
  // Connected before the page is loaded, so the driver hears the page's calls and events from the
  // start.
  start_test_driver(*d);
  d->webview->load(std::string(kAssetOrigin) + main_window->url);
  d->window->show();

  // Session end: held while a quit request is out.
  d->session.connect(
      d->window->gtk(), [d] { return d->quit->session_end_requested(); }, [] { quit_requested_by_shell(); });

  // Added before the receiver starts, so the files named at launch come ahead of those handed over
  // later.
  if (!launch_paths.empty()) d->pending_opens.add_pending_opens(launch_paths);
  // The receiver may call back from another thread, so raising the window is posted to the main
  // thread.
  auto receiver = opens::start_open_receiver(d->pending_opens, d->events, [d] {
    platform::shell::post([d] { d->window->bring_forward(); });
  });
  // The variant holds either the error text or the receiver. On an error the program carries on
  // and d->receiver stays null.
  if (auto* error = std::get_if<std::string>(&receiver))
    std::fprintf(stderr, "Vorlandine will not receive files opened while it runs: %s\n", error->c_str());
  else
    d->receiver = std::move(std::get<std::unique_ptr<opens::OpenReceiver>>(receiver));

  // What the last run left is read first: it ended without quitting when it still says dirty.
  note_last_run_end();
  // This process starts with no unsaved words; a failure is dropped.
  (void)write_buffer_state(false);
  // Started after deliver is set and the window is made, so events from the update check have a
  // page to go to.
  updates::start_update_thread(*d->updater);

  // From here on a crash leaves a record, and reports follow the writer's switch.
  start_program_telemetry();
  return std::nullopt;
}

// The shell's way to ask for a quit, used by the window's close and by the session's end. Before
// the Desktop and its protocol exist it does nothing.
void quit_requested_by_shell() {
  if (!g_desktop || !g_desktop->quit) return;
  // Only a decided quit exits here. With any other answer the program keeps running, and the
  // protocol can still end it later through its exit_app seam.
  if (g_desktop->quit->request_quit() == quit::Ask::decided) platform::shell::request_exit(0);
}

}  // namespace vorlandine
