/*
 * Registers the commands that write, read, remove, release and list recovery snapshots, each named
 * by play, script and owner. Every handler finds the play's store first and then makes one call
 * into the recovery code, which decides whether this session may touch the snapshot. Any failure
 * on the way ends the command as an error.
 */
#include "lib/commands_stores.hpp"
#include "play_store/play_store.hpp"
#include "recovery/recovery_store.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

void add_recovery_commands(CommandTable& t, FolderHost& host) {
  // The handlers copy this helper, because the local one is gone once registration returns. It
  // still refers to host, and it resolves the folder anew on each call.
  auto store = [&host](const std::string& play) {
    return answered(play_store::play_store_dir(host.app_data(), play));
  };
  t.add("recovery_write", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto owner = a.text("owner");
    auto content = a.text("content");
    answered(recovery::write_recovery(store(play), script, owner, content));
    return Json();
  });
  t.add("recovery_read", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto owner = a.text("owner");
    auto got = answered(recovery::read_recovery(store(play), script, owner));
    return got ? Json(*got) : Json();
  });
  t.add("recovery_remove", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto owner = a.text("owner");
    answered(recovery::remove_recovery(store(play), script, owner));
    return Json();
  });
  t.add("recovery_release", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto owner = a.text("owner");
    answered(recovery::release_recovery(store(play), script, owner));
    return Json();
  });
  t.add("recovery_list", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    // Without a script id the scan covers every script of the play.
    auto script = a.opt_text("scriptId");
    Json out = Json::array();
    for (auto& f : answered(recovery::scan_recovery_folder(store(play), script))) {
      Json j;
      j["scriptId"] = f.script_id;
      j["owner"] = f.owner;
      // Moves the text out of the scan's result, so f.content must not be used after this.
      j["content"] = std::move(f.content);
      out.push_back(std::move(j));
    }
    return out;
  });
}

}  // namespace vorlandine
