/*
 * Registers reading, writing and removing of files in one play's store. Each handler takes its
 * arguments, finds the store from the play id, then passes the relative path on, so a bad id is
 * refused before the path is judged. The app data folder is asked for on every call, and host must
 * outlive the table.
 */
#include "lib/commands_stores.hpp"
#include "play_store/play_store.hpp"
#include "vault/io_error.hpp"

namespace vorlandine {

void add_play_store_commands(CommandTable& t, FolderHost& host) {
  t.add("store_read", Runs::task, [&host](Args& a) {
    auto play = a.text("playId");
    auto rel = a.text("rel");
    auto dir = answered(play_store::play_store_dir(host.app_data(), play));
    auto got = answered(play_store::store_read(dir, rel));
    // Null stands for nothing to read; an empty file is still an empty string.
    return got ? Json(*got) : Json();
  });
  t.add("store_write", Runs::task, [&host](Args& a) {
    auto play = a.text("playId");
    auto rel = a.text("rel");
    auto content = a.text("content");
    auto dir = answered(play_store::play_store_dir(host.app_data(), play));
    answered(play_store::store_write(dir, rel, content));
    return Json();
  });
  t.add("store_remove", Runs::task, [&host](Args& a) {
    auto play = a.text("playId");
    auto rel = a.text("rel");
    auto dir = answered(play_store::play_store_dir(host.app_data(), play));
    answered(play_store::store_remove(dir, rel));
    return Json();
  });
}

}  // namespace vorlandine
