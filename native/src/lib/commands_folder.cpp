/*
 * Registers the commands that choose, grant, remember, reopen and describe the writer's Plays
 * folder, with a few that open links or report on the app. A folder reaches the page as a grant
 * from host.authority, and later commands take the grant's handle and look the path up again. A
 * folder picked in the dialog or made under Documents is also kept in host.picked with its
 * bookmark. Handlers report failure by throwing CommandError, except the deferred picker, which
 * answers through its Responder. The handlers keep a reference to the host, so it must outlive the
 * table and any task they start.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "authority/paths.hpp"
#include "folder_access/bookmark.hpp"
#include "folder_access/settings_keys.hpp"
#include "platform/app_paths.hpp"
#include "lib/folder_host.hpp"
#include "base/version.hpp"
#include "cloud/cloud_folders.hpp"
#include "platform/documents_folder.hpp"
#include "platform/install_support.hpp"
#include "platform/opener.hpp"
#include "lib/commands_updates.hpp"
#include "settings/settings.hpp"
#include "vault/folder_facts.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

namespace {

using authority::FolderGrant;
using authority::GrantResult;

// Turns a refused grant into a CommandError, so callers only handle the granted case.
Json grant_answer(const GrantResult& g) {
  if (!g.ok()) throw CommandError(g.error);
  return g.grant->to_json();
}

std::string io_text(int code) { return vault::describe_io_error(sys_error(code)); }

// insidePlay is written as null when there is no outer play, so the page finds the same keys in
// each answer.
Json facts_json(const vault::FolderFacts& f) {
  Json j;
  j["path"] = f.path;
  j["isPlay"] = f.is_play;
  j["insidePlay"] = f.inside_play ? Json(*f.inside_play) : Json();
  j["providers"] = f.providers;
  j["listable"] = f.listable;
  return j;
}

// After the dialog: remember the choice and grant it, or answer null.
Json picked_answer(FolderHost& host, const std::optional<std::string>& chosen) {
  if (!chosen || chosen->empty() || chosen->front() != '/') return Json();
  const std::string path = vault::utf8_lossy(*chosen);
  host.picked.replace({path, folder_access::make_bookmark(path)});
  return grant_answer(host.authority.grant_folder(path));
}

// Makes Plays inside the Documents folder and grants it. An existing Plays folder is no error and
// keeps its contents.
Json documents_root(FolderHost& host) {
  auto docs = host.documents();
  if (!docs) throw CommandError("unknown path");
  // Both "/home/a/Docs" and "/home/a/Docs/" give "/home/a/Docs/Plays".
  const std::string wanted = *docs + (docs->back() == '/' ? "" : "/") + "Plays";
  std::error_code ec;
  std::filesystem::create_directories(wanted, ec);
  if (ec) throw CommandError(io_text(ec.value()));
  // Links are resolved first, so the picked path, its bookmark and the grant all name the real
  // folder. With a null buffer realpath allocates the result, which is freed once copied.
  char* resolved = ::realpath(wanted.c_str(), nullptr);
  if (!resolved) throw CommandError(io_text(errno));
  const std::string canon(resolved);
  std::free(resolved);
  host.picked.replace({canon, folder_access::make_bookmark(canon)});
  return grant_answer(host.authority.grant_folder(canon));
}

void open_link(FolderHost& host, const std::string& path) {
  if (auto failed = host.open_with_system(host.link_host + path)) throw CommandError(*failed);
}

}  // namespace

// Sets the real system functions as defaults. documents, app_data and open_with_system are plain
// members, so they can be replaced after construction.
FolderHost::FolderHost(EventSink& e, Runtime& r, dialogs::DialogProvider& d)
    : events(e),
      runtime(r),
      dialogs(d),
      settings(std::make_unique<folder_access::SettingsFileKeys>([] { return settings::settings_json_path(); })),
      documents(documents_folder),
      app_data([]() -> std::optional<std::string> {
        auto p = app_data_dir();
        if (!p) return std::nullopt;
        return p->string();
      }),
      open_with_system(platform::open_with_system) {}

void add_folder_commands(CommandTable& t, FolderHost& host) {
  // Arguments are read before anything is shown, so a bad one fails without a dialog. The work
  // then goes from a command worker to a blocking thread for the dialog and back to the runtime
  // for the grant, with request and reply copied along because the handler has returned by then.
  t.add_deferred("vault_pick_folder", Runs::task, [&host](Args& a, Responder reply) {
    auto start = a.opt_text("start");
    auto message = a.opt_text("message");
    auto request = dialogs::pick_folder_request(start, message);
    // The dialog holds a blocking thread, never a command worker.
    host.runtime.spawn_blocking([&host, request, reply] {
      std::optional<std::string> chosen;
      try {
        chosen = host.dialogs.show(request);
      } catch (...) {
        // A dialog that fails is treated like a cancelled one, so the page gets null and not an
        // error.
        chosen.reset();
      }
      host.runtime.spawn([&host, chosen, reply] {
        try {
          reply.ok(picked_answer(host, chosen));
        } catch (const CommandError& e) {
          // The handler returned long ago, so a refused grant has to be turned into an answer
          // here.
          reply.fail(e.what());
        }
      });
    });
  });

  t.add("vault_documents_root", Runs::task, [&host](Args&) { return documents_root(host); });

  // Null means that nothing was reopened; the reason, if there is one, is read through
  // folder_access_state.
  t.add("vault_reopen_last", Runs::task, [&host](Args&) {
    auto ctx = host.access_context();
    auto grant = folder_access::reopen_last_vault(ctx, host.app_data());
    return grant ? grant->to_json() : Json();
  });

  t.add("vault_folder_below", Runs::task, [&host](Args& a) {
    auto handle = a.text("handle");
    auto relative = a.text("relative");
    return grant_answer(host.authority.grant_folder_below(handle, relative));
  });

  // This one answers null and the next one refuses, whatever folders are known, so the page has to
  // send the writer to the folder panel.
  t.add("vault_cloud_root", Runs::task, [](Args&) { return Json(); });
  t.add("vault_default_root", Runs::task,
        [](Args&) -> Json { throw CommandError("choose a Plays folder in the folder panel"); });

  t.add("vault_folder_facts", Runs::task, [&host](Args& a) {
    auto path = a.text("path");
    vault::FolderFactsSources src;
    // These three sources tell folder_facts which folders were reached through the program: the
    // one last picked, the root of the open vault, and those holding an opened path. A path that
    // none of them covers is refused.
    src.picked_folder = [&host]() -> std::optional<std::string> {
      auto p = host.picked.peek();
      if (!p) return std::nullopt;
      return p->path;
    };
    src.open_root = [&host]() -> std::optional<std::string> {
      auto v = host.vaults.current();
      if (!v.ok()) return std::nullopt;
      return (*v)->root;
    };
    src.holds_opened_path = [&host](const std::string& folder) {
      // The hook may be unset, and calling an empty std::function throws, so it is checked first.
      return host.holds_opened_path && host.holds_opened_path(folder);
    };
    src.home = cloud::home_folder();
    // The callback below is stored in src, so it keeps its own copy of the home path and does not
    // refer back into src.
    const std::string home = src.home;
    src.providers = [home](const std::string& p) {
      return cloud::cloud_providers_for(p, home, cloud::windows_cloud_roots(), [](const std::string&) { return false; });
    };
    src.guarded = [](const std::string& p, const std::string& h) { return cloud::is_guarded_location(p, h); };
    auto facts = vault::folder_facts(path, src);
    if (!facts.ok()) throw CommandError(vault::describe_io_error(facts.error()));
    return facts_json(*facts);
  });

  t.add("folder_access_state", Runs::main, [&host](Args&) {
    auto issue = host.access.issue();
    return issue ? issue->to_json() : Json();
  });

  t.add("folder_access_retry", Runs::main, [&host](Args&) {
    auto ctx = host.access_context();
    if (auto failed = folder_access::retry_folder_access(ctx)) throw CommandError(*failed);
    return Json();
  });

  t.add("get_last_vault", Runs::task, [&host](Args&) {
    auto last = host.settings->read_text(folder_access::kLastVault);
    return last ? Json(*last) : Json();
  });

  // The page sends a handle and not a path, so only a folder that has been granted can be
  // remembered.
  t.add("set_last_vault", Runs::task, [&host](Args& a) {
    auto handle = a.text("handle");
    auto path = host.authority.granted_path(handle);
    if (!path) throw CommandError(authority::kUnknownHandle);
    // Settings are JSON text, so bytes that are not UTF-8 are replaced in the stored path, while
    // the checks below use the exact path.
    const std::string text = vault::utf8_lossy(*path);
    std::optional<std::string> bookmark;
    auto stored = host.settings->read_text(folder_access::kLastVault);
    // A new bookmark is made only when the folder lies below the remembered one, as Plays/Hamlet
    // does below Plays. For the same folder or one elsewhere none is passed on.
    if (stored && folder_access::lies_strictly_inside(*path, *stored)) bookmark = folder_access::make_bookmark(*path);
    auto ctx = host.access_context();
    if (auto failed = folder_access::save_folder_access(ctx, text, bookmark, std::nullopt)) throw CommandError(*failed);
    return Json();
  });

  t.add("reveal_plays_folder", Runs::task, [&host](Args&) {
    auto last = host.settings->read_text(folder_access::kLastVault);
    if (!last) throw CommandError("no Plays folder has been chosen");
    // Checked here so that a folder that has gone gets a clear message and the system handler is
    // not called.
    if (!authority::is_directory(*last)) throw CommandError("the Plays folder is not where it was");
    if (auto failed = host.open_with_system(*last)) throw CommandError(*failed);
    return Json();
  });

  t.add("open_license", Runs::task, [&host](Args&) {
    open_link(host, "/license");
    return Json();
  });
  t.add("open_privacy", Runs::task, [&host](Args&) {
    open_link(host, "/privacy");
    return Json();
  });
  t.add("open_support", Runs::task, [&host](Args&) {
    open_link(host, "/support");
    return Json();
  });

  t.add("app_info", Runs::task, [](Args&) {
    Json j;
    j["version"] = std::string(version());
    j["arch"] = platform::machine_architecture();
    j["channel"] = this_copy_channel();
    j["tracks"] = settings::tracks();
    return j;
  });
}

}  // namespace vorlandine
