/*
 * Registers the worker-task commands that store, list and read back versions of a script.
 * Arguments are taken by name, and the shared store lambda turns the play id into a folder. The
 * versions module does the work there, and answered unwraps its result.
 */
#include "lib/commands_stores.hpp"
#include "play_store/play_store.hpp"
#include "vault/io_error.hpp"
#include "versions/versions_ring.hpp"

namespace vorlandine {

void add_versions_commands(CommandTable& t, FolderHost& host) {
  // Each command copies this lambda, which holds the host by reference, so the host must outlive
  // the table.
  auto store = [&host](const std::string& play) {
    return answered(play_store::play_store_dir(host.app_data(), play));
  };
  t.add("versions_snapshot", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto reason = a.text("reason");
    auto content = a.text("content");
    auto ext = a.text("ext");
    // store(play) runs before versions_snapshot is entered, so a bad play id is reported ahead of
    // a bad reason.
    return Json(answered(versions::versions_snapshot(store(play), script, reason, content, ext)));
  });
  t.add("versions_list", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    Json out = Json::array();
    for (auto& v : answered(versions::versions_list(store(play), script))) {
      Json j;
      j["name"] = v.name;
      j["ts"] = v.ts;
      j["reason"] = v.reason;
      j["size"] = v.size;
      j["pinned"] = v.pinned;
      out.push_back(std::move(j));
    }
    return out;
  });
  t.add("versions_read", Runs::task, [store](Args& a) {
    auto play = a.text("playId");
    auto script = a.text("scriptId");
    auto name = a.text("name");
    return Json(answered(versions::versions_read(store(play), script, name)));
  });
}

}  // namespace vorlandine
