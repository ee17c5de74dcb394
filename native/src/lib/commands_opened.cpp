/*
 * Registers the commands that hand over the queue of opened paths and read the files behind them.
 * Each command that takes a path first passes it through readable_path, and only then calls the
 * vault or cloud code. Failed results become CommandError, which ends the command with that text.
 * The handlers keep references to host and pending, so both must outlive the command table.
 */
#include "lib/commands_opened.hpp"

#include "base/strict_base64.hpp"
#include "cloud/cloud_folders.hpp"
#include "vault/core.hpp"
#include "vault/folder_facts.hpp"
#include "vault/io_error.hpp"
#include "vault/listing.hpp"
#include "vault/package.hpp"

namespace vorlandine {

namespace {

constexpr const char* kNotOpened = "that file was not opened with Vorlandine";

// Refused before the file system is touched.
std::string readable_path(Args& a, const opens::PendingOpens& pending) {
  // What is used from here on is the path returned by the pending set, not the spelling the caller
  // sent.
  auto path = pending.opened_path(a.text("path"));
  if (!path) throw CommandError(kNotOpened);
  return *path;
}

// Takes the result by value so that either its error or its value can be moved out.
template <class T>
T answer_or_throw(Result<T> r) {
  if (!r.ok()) throw CommandError(vault::describe_io_error(r.take_error()));
  return std::move(r.value());
}

Json facts_json(const vault::OpenedFacts& f, FolderHost& host) {
  Json j;
  j["path"] = f.path;
  j["exists"] = f.exists;
  j["isDir"] = f.is_dir;
  Json dirs = Json::array();
  for (const auto& d : f.play_dirs) dirs.push_back({{"dir", d.dir}, {"playFiles", d.play_files}});
  j["playDirs"] = dirs;
  // Stays null unless there is a play folder and its grant succeeds. Only the first entry of
  // play_dirs is granted.
  j["folder"] = Json();
  if (!f.play_dirs.empty()) {
    // A grant that fails leaves the facts without a folder, not the command failed.
    auto g = host.authority.grant_folder(f.play_dirs.front().dir);
    if (g.ok()) j["folder"] = g.grant->to_json();
  }
  return j;
}

}  // namespace

void add_opened_commands(CommandTable& t, FolderHost& host, opens::PendingOpens& pending) {
  // Taking empties the queue but leaves the paths readable. JSON text must be UTF-8, so other
  // bytes in a path are replaced.
  t.add("opens_take", Runs::task, [&pending](Args&) {
    Json out = Json::array();
    for (const auto& p : pending.take()) out.push_back(vault::utf8_lossy(p));
    return out;
  });

  t.add("opened_facts", Runs::task, [&host, &pending](Args& a) {
    auto path = readable_path(a, pending);
    const std::string home = cloud::home_folder();
    auto facts = vault::opened_facts_for(
        path, home, [](const std::string& p, const std::string& h) { return cloud::is_guarded_location(p, h); });
    return facts_json(facts, host);
  });

  t.add("opened_read", Runs::task, [&pending](Args& a) {
    auto path = readable_path(a, pending);
    std::string bytes = answer_or_throw(vault::read_document(path));
    // Checked before the bytes go into JSON, which cannot carry broken UTF-8. Content and hash
    // come from the same read, so they always agree.
    if (!vault::is_valid_utf8(bytes)) throw CommandError("file is not valid UTF-8");
    Json j;
    j["content"] = bytes;
    j["hash"] = vault::content_hash(bytes);
    return j;
  });

  t.add("opened_read_binary", Runs::task, [&pending](Args& a) {
    auto path = readable_path(a, pending);
    return Json(encode_base64(answer_or_throw(vault::read_document(path))));
  });

  t.add("opened_read_package", Runs::task, [&pending](Args& a) {
    auto path = readable_path(a, pending);
    auto files = answer_or_throw(vault::read_package(path));
    // A path that is no package answers null, which keeps it apart from a package with an empty
    // file list.
    if (!files) return Json();
    Json out = Json::array();
    for (const auto& f : *files) out.push_back({{"path", f.path}, {"base64", encode_base64(f.bytes)}});
    return out;
  });
}

}  // namespace vorlandine
