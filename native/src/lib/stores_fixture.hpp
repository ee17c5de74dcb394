/*
 * Registers the play store, recovery, versions and formats commands in one table and sends named
 * calls through a real Dispatcher, so a test reads back the answer's JSON or its error text. The
 * host's hooks lead back into the fixture: app data to the temporary folder, opened targets into a
 * list. The trash facility is set outside the fixture's own members, so the destructor has to take
 * it back.
 */
#pragma once
// The stores' commands through the dispatcher, on a real temporary app data
// folder, with scripted dialogs and a Trash and opener that record.

#include <gtest/gtest.h>

#include <memory>

#include "folder_access/test_support.hpp"
#include "lib/commands_stores.hpp"
#include "lib/folder_host_fixture.hpp"
#include "lib/test_support.hpp"

namespace vorlandine::testing_support {

struct StoresFixture : ::testing::Test {
  TempDir t;
  RecordingSink sink;
  dialogs::ScriptedDialogs dialogs;
  RecordingTrash trash;
  std::vector<std::string> opened;
  Runtime runtime{2, 2};
  // Built from `sink`, `runtime` and `dialogs`, so it must stay declared after them.
  FolderHost host{sink, runtime, dialogs};
  CommandTable table;
  std::unique_ptr<Dispatcher> dispatcher;

  StoresFixture() {
    host.app_data = [this]() -> std::optional<std::string> { return app_data(); };
    host.open_with_system = [this](const std::string& target) -> std::optional<std::string> {
      opened.push_back(target);
      return std::nullopt;
    };
    set_trash_facility(&trash);
    add_play_store_commands(table, host);
    add_recovery_commands(table, host);
    add_versions_commands(table, host);
    add_formats_commands(table, host);
    dispatcher = std::make_unique<Dispatcher>(table, runtime);
  }
  ~StoresFixture() override {
    // Joined before the trash facility is cleared and the members are destroyed, since work still
    // running could use both.
    runtime.join();
    set_trash_facility(nullptr);
  }

  std::string app_data() const { return t.sub("data/org.kestry.vorlandine"); }
  std::string play(const std::string& rel = "") const {
    return app_data() + "/plays/P1" + (rel.empty() ? "" : "/" + rel);
  }

  Answer call(std::string_view name, const Json& args = Json::object()) {
    return vorlandine::testing::call(*dispatcher, name, args.dump());
  }
  Json ok(std::string_view name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args.dump() << ": " << a.text;
    // After a failure the text need not be JSON and parsing it could throw, so the test goes on
    // with a null value.
    return a.ok ? Json::parse(a.text) : Json();
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args.dump() << ": " << a.text;
    return a.text;
  }
};

}  // namespace vorlandine::testing_support
