/*
 * Lets a test send commands by name through a real dispatcher and read back the answer, the files
 * and what was recorded. The constructor redirects the environment and installs the recorders
 * before it builds runtime, host, command table and dispatcher, in that order. Calls go through
 * call(), which ok() and err() wrap with the expected outcome. The recorders belong to the fixture
 * and not to the host, so they outlive a restart.
 */
#pragma once
// A host with the folder and vault commands on real temporary folders: app data,
// home and settings.json under one temporary folder, scripted dialogs, and the
// Trash, the file manager and the system opener recorded instead of called.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "folder_access/test_support.hpp"
#include "lib/folder_host.hpp"
#include "lib/test_support.hpp"
#include "platform/reveal.hpp"
#include "platform/trash.hpp"

namespace vorlandine::testing_support {

class RecordingTrash : public TrashFacility {
 public:
  // Really deletes the path, so later calls see it gone. The deletion's error is dropped: a path
  // that could not be removed is still recorded and answered as success.
  Result<std::monostate> trash(const std::string& path) override {
    std::lock_guard lock(mu);
    trashed.push_back(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return std::monostate{};
  }
  std::mutex mu;
  std::vector<std::string> trashed;
};

class RecordingReveal : public RevealFacility {
 public:
  bool show_items(const std::string& uri) override {
    std::lock_guard lock(mu);
    shown.push_back(uri);
    return true;
  }
  Result<std::monostate> open_folder(const std::string& uri) override {
    std::lock_guard lock(mu);
    opened.push_back(uri);
    return std::monostate{};
  }
  std::mutex mu;
  std::vector<std::string> shown, opened;
};

struct HostFixture : ::testing::Test {
  TempDir t;
  EnvGuard env;
  RecordingSink sink;
  dialogs::ScriptedDialogs dialogs;
  RecordingTrash trash;
  RecordingReveal reveal;
  std::mutex uri_mu;
  std::vector<std::string> uris;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<FolderHost> host;
  std::unique_ptr<CommandTable> table;
  std::unique_ptr<Dispatcher> dispatcher;

  HostFixture() {
    env.set("HOME", t.mkdir("home"));
    env.set("XDG_DATA_HOME", t.sub("data"));
    env.set("XDG_CACHE_HOME", t.sub("cache"));
    env.set("XDG_CONFIG_HOME", t.sub("config"));
    for (const char* v : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial", "USERPROFILE", "APPDATA", "LOCALAPPDATA"})
      env.unset(v);
    set_trash_facility(&trash);
    set_reveal_facility(&reveal);
    start();
  }
  ~HostFixture() override {
    // Stops the workers first, since a running command could still reach the recorders that are
    // uninstalled next.
    stop();
    set_trash_facility(nullptr);
    set_reveal_facility(nullptr);
  }

  // A fresh process: nothing granted, nothing picked, nothing open.
  void restart() {
    // Files on disk, recorded calls and scripted dialogs stay. Commands a derived fixture added to
    // the table are lost, as start() registers only the folder and vault ones.
    stop();
    start();
  }

  Answer call(std::string_view name, const Json& args = Json::object()) {
    return vorlandine::testing::call(*dispatcher, name, args.dump());
  }
  Json ok(std::string_view name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args.dump() << ": " << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args.dump() << ": " << a.text;
    return a.text;
  }

  // Must agree with the XDG_DATA_HOME set in the constructor.
  std::string app_data() const { return t.sub("data/org.kestry.vorlandine"); }
  std::string settings_path() const { return app_data() + "/settings.json"; }
  nlohmann::json settings() const {
    // With exceptions off, text that is not JSON gives a discarded value, turned into null here so
    // that contains() simply answers false.
    auto j = nlohmann::json::parse(read_file(settings_path()), nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
  }
  // Asks the host's authority directly, so no dialog is needed. A refusal fails the test but
  // returns an empty handle, and the test runs on.
  std::string grant(const std::string& path) {
    auto g = host->authority.grant_folder(path);
    EXPECT_TRUE(g.ok()) << g.error;
    return g.ok() ? g.grant->handle : "";
  }
  Json open(const std::string& path, const Json& play_id = Json()) {
    return ok("vault_open", {{"handle", grant(path)}, {"playId", play_id}});
  }
  std::vector<Json> events(std::string_view name) { return sink.take(name); }

 private:
  void start() {
    runtime = std::make_unique<Runtime>(2, 2);
    host = std::make_unique<FolderHost>(sink, *runtime, dialogs);
    host->open_with_system = [this](const std::string& target) -> std::optional<std::string> {
      std::lock_guard lock(uri_mu);
      uris.push_back(target);
      return std::nullopt;
    };
    table = std::make_unique<CommandTable>();
    add_folder_commands(*table, *host);
    add_vault_commands(*table, *host);
    dispatcher = std::make_unique<Dispatcher>(*table, *runtime);
  }
  void stop() {
    // Joined before anything is freed, because work on its threads may still use the host. The
    // rest goes in reverse order of start().
    if (runtime) runtime->join();
    dispatcher.reset();
    table.reset();
    host.reset();
    runtime.reset();
  }
};

}  // namespace vorlandine::testing_support
