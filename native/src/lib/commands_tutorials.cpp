/*
 * Registers the commands for tutorial progress, practice sessions and copying a practice into the
 * open Plays folder. The handlers decode their arguments, call the tutorials functions with the
 * host's app data and vaults, and turn a failed result into a CommandError through take(). Folders
 * for the page are answered as grants. The handlers hold a reference to the host, which must
 * outlive the table.
 */
#include "lib/commands_tutorials.hpp"

#include "authority/paths.hpp"
#include "tutorials/tutorials.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

namespace {

// The writer's sentence, or for a file operation the system's own words.
std::string words_of(const IoError& e) {
  // A positive code is a system error number: 17, for example, reads "File exists (os error 17)".
  if (e.code > 0) return authority::os_error_text(e.code);
  return vault::describe_io_error(e);
}

// Throws on failure, so a handler's chain of calls stops at the first one that fails.
template <class T>
T take(Result<T> r) {
  if (!r.ok()) throw CommandError(words_of(r.error()));
  return std::move(r.value());
}

// The answer carries the folder's path and the handle that vault_open takes.
Json granted(FolderHost& host, const std::string& path) {
  auto g = host.authority.grant_folder(path);
  if (!g.ok()) throw CommandError(g.error);
  return g.grant->to_json();
}

}  // namespace

void add_tutorials_commands(CommandTable& t, FolderHost& host) {
  // Looked up within each call and not once at registration, so a failure belongs to the command
  // at hand.
  auto folder = [&host] { return take(tutorials::tutorials_folder(host.app_data())); };

  t.add("tutorials_read", Runs::main, [&host](Args&) {
    return Json(take(tutorials::read_tutorial_progress(host.app_data())).to_json());
  });
  t.add("tutorials_write", Runs::main, [&host](Args& a) {
    auto content = a.text("content");
    auto expected = a.text("expected");
    bool preserve = a.boolean("preserve");
    return Json(take(tutorials::write_tutorial_progress(host.app_data(), content, expected, preserve)));
  });

  // Grants the practice folder beneath the tutorials folder, not the tutorials folder itself.
  t.add("tutorials_root", Runs::main, [&host](Args&) {
    auto app_data = host.app_data();
    if (!app_data) throw CommandError(tutorials::kNoAppData);
    return granted(host, take(tutorials::ensure_tutorials_folder(*app_data, true)));
  });
  t.add("tutorials_session", Runs::main, [&host, folder](Args& a) {
    auto id = a.text("id");
    bool create = a.boolean("create");
    auto play = take(tutorials::practice_play_folder(folder(), id, create));
    // The session folder is what opens as the Plays folder while practising.
    return granted(host, vault::parent_of(play));
  });
  t.add("tutorials_sessions", Runs::main, [folder](Args&) {
    Json out = Json::array();
    for (auto& id : take(tutorials::list_practice_sessions(folder()))) out.push_back(id);
    return out;
  });
  t.add("tutorials_trash", Runs::main, [&host, folder](Args& a) {
    auto id = a.text("id");
    // The vaults go along so that a session that is still open can be refused.
    take(tutorials::trash_practice(folder(), id, host.vaults));
    return Json();
  });

  t.add("tutorials_reserve_copy", Runs::main, [&host](Args& a) {
    auto name = a.text("name");
    // Checked before the vault is asked for, so a bad name is reported as such even with no vault
    // open.
    if (!tutorials::is_copy_name(name)) throw CommandError(tutorials::kBadCopyName);
    auto plays = take(vault::current_vault(host.vaults));
    take(tutorials::reserve_practice_copy(*plays, name));
    return Json();
  });
  t.add("tutorials_copy_file", Runs::task, [&host, folder](Args& a) {
    auto id = a.opt_text("id");
    auto legacy = a.opt_text("legacy");
    auto relative = a.text("relative");
    auto destination = a.text("destination");
    auto from = folder();
    // Called for its checks alone: a bad id or source is reported before a missing vault. The copy
    // below takes id and legacy again.
    take(tutorials::practice_source_folder(from, id, legacy));
    auto plays = take(vault::current_vault(host.vaults));
    take(tutorials::copy_practice_file(from, id, legacy, *plays, relative, destination));
    return Json();
  });
}

}  // namespace vorlandine
