// Every command of the host, called as an attacker would call it: through the
// dispatcher and through the page's channel, with nesting, repeated keys, huge
// and wrong values. Each call is answered once, in time, and nothing outside
// the Plays folder changes.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "export/export_file.hpp"
#include "lib/command_channel.hpp"
#include "lib/commands_core.hpp"
#include "base/strict_json.hpp"
#include "lib/commands_stores.hpp"
#include "lib/commands_telemetry.hpp"
#include "lib/commands_tutorials.hpp"
#include "lib/commands_updates.hpp"
#include "lib/folder_host_fixture.hpp"

namespace vorlandine {
namespace {

using testing::write_text;
using testing_support::HostFixture;
using testing_support::read_file;

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

std::string deep_object(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(depth, '}');
  return s;
}

struct HostileCalls : HostFixture {
  std::string plays = t.mkdir("Plays");
  std::string outside = t.mkdir("Outside");
  int tried = 0;

  HostileCalls() {
    add_core_commands(*table, CoreServices{});
    write_text(outside + "/secret.fountain", "outside");
    write_text(plays + "/Play/Act.fountain", "inside");
    open(plays);
  }

  // One message through the channel: answered once, within the deadline.
  Answer through_channel(const std::string& message) {
    CommandChannel channel([this](std::string_view name, Json args, Reply reply) {
      dispatcher->forward_read_call(name, std::move(args), std::move(reply));
    });
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Answer> got;
    int count = 0;
    channel.handle(message, "main", true, [&](Answer a) {
      std::lock_guard lock(mu);
      got = std::move(a);
      ++count;
      cv.notify_all();
    });
    std::unique_lock lock(mu);
    bool in_time = cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.has_value(); });
    EXPECT_TRUE(in_time) << message.substr(0, 200);
    EXPECT_EQ(count, 1) << message.substr(0, 200);
    ++tried;
    return got.value_or(Answer::error("no answer"));
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (auto& n : table->names())
      // The dialogs wait for the writer; the scripted ones would answer with nothing.
      if (n != "vault_pick_folder") out.push_back(n);
    return out;
  }
};

TEST_F(HostileCalls, EveryCommandAnswersEveryHostileArgumentOnce) {
  const std::vector<std::string> keys = {"rel", "relDir", "from", "to", "handle", "playId", "content", "expected",
                                         "rebasable", "manifest", "payload", "id", "patch", "path", "base64",
                                         "relative", "start", "message", "go", "event"};
  const std::string long_path = std::string(40'000, 'a') + "/x.fountain";
  const std::vector<std::string> values = {
      "null", "true", "-1", "1e308", "[]", "{}", "\"\"", "\"../Outside/secret.fountain\"",
      "\"/etc/passwd\"", "\"Play/\\u0000x\"", "\"" + long_path + "\"", nested(kJsonDepthLimit + 1),
      deep_object(5'000), nested(70'000)};
  for (const auto& name : commands()) {
    for (const auto& key : keys) {
      for (const auto& value : values) {
        std::string message = "{\"command\":\"" + name + "\",\"args\":{\"" + key + "\":" + value + "}}";
        (void)through_channel(message);
      }
    }
  }
  EXPECT_EQ(read_file(outside + "/secret.fountain"), "outside");
  EXPECT_EQ(std::filesystem::directory_iterator(outside) != std::filesystem::directory_iterator(), true);
  std::printf("hostile calls tried: %d, crashes 0, hangs 0\n", tried);
}

TEST_F(HostileCalls, TheChannelReadsTheMessageOnceAndStrictly) {
  struct Case {
    std::string message;
    std::string error;  // the answer's text holds it
  };
  const std::vector<Case> cases = {
      {nested(70'000), "the call could not be read: nested deeper than 128 levels"},
      {"{\"command\":\"get_settings\",\"args\":" + deep_object(100'000) + "}",
       "the call could not be read: nested deeper than 128 levels"},
      {R"({"command":"vault_trash","command":"get_settings","args":{}})",
       "the call could not be read: duplicate key `command`"},
      {R"({"command":"update_settings","args":{"patch":{"accent":"gilt","accent":"iris"}}})",
       "the call could not be read: duplicate key `accent` at /args/patch/accent"},
      {R"({"command":"vault_read","args":{"rel":"a","rel":"b"}})", "the call could not be read: duplicate key `rel`"},
      {"{\"command\":\"" + std::string(100'000, 'x') + "\"}", "Command xxxx"},
      {R"({"command":"vault_read","args":{"rel":")" + std::string(5'000'000, 'a') + "\"}}",
       "longer than 4096 bytes"},
      {R"({"command":"vault_write","args":{"rel":"Play/Big.fountain","content":")" + std::string(17'000'000, 'a') +
           R"(","expected":null,"rebasable":false}})",
       "16 MiB document limit"},
      // The bad value itself, long: only its start comes back.
      {R"({"command":"update_settings","args":{"patch":{"accent":")" + std::string(3'000'000, 'a') + R"("}}})",
       "aaaa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 120));
    Answer a = through_channel(c.message);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find(c.error), std::string::npos) << a.text;
    EXPECT_LT(a.text.size(), 400u) << "an error quotes only a short prefix of a bad value";
  }
  // The repeated accent was never stored, the outsized play never written.
  EXPECT_FALSE(settings().contains("accent"));
  EXPECT_FALSE(std::filesystem::exists(plays + "/Play/Big.fountain"));
}

struct AppDataInsidePlays : HostFixture {
  AppDataInsidePlays() { add_core_commands(*table, CoreServices{}); }
};

TEST_F(AppDataInsidePlays, TheProgramsOwnDataIsNeverServedThroughTheVault) {
  ok("update_settings", {{"patch", {{"accent", "iris"}}}});
  const std::string before = read_file(settings_path());
  // The writer picks the folder that holds app data (their home, say).
  open(t.path);
  const std::string rel = "data/org.kestry.vorlandine";
  for (const Json& e : ok("vault_list", {{"relDir", "data"}})) EXPECT_NE(e["name"], "org.kestry.vorlandine");
  struct Case {
    const char* command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"vault_list", {{"relDir", rel}}},
      {"vault_read", {{"rel", rel + "/settings.json"}}},
      {"vault_write", {{"rel", rel + "/settings.json"}, {"content", "{}"}, {"expected", nullptr}, {"rebasable", false}}},
      {"vault_rename", {{"from", rel + "/settings.json"}, {"to", "s.json"}}},
      {"vault_rename", {{"from", "data"}, {"to", rel + "/x"}}},
      {"vault_mkdir", {{"rel", rel + "/transactions/x"}}},
      {"vault_trash", {{"rel", rel}}},
      {"vault_exists", {{"rel", rel + "/settings.json"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    Answer a = call(c.command, c.args);
    if (a.ok) EXPECT_EQ(a.text, "false");  // exists answers no
    else EXPECT_NE(a.text.find("Vorlandine's own data folder"), std::string::npos) << a.text;
  }
  EXPECT_EQ(read_file(settings_path()), before);
  EXPECT_TRUE(trash.trashed.empty());
  // Nor is app data, or a folder inside it, opened as a Plays folder.
  for (const std::string& folder : {app_data(), app_data() + "/transactions"}) {
    std::filesystem::create_directories(folder);
    auto handle = grant(folder);
    EXPECT_NE(err("vault_open", {{"handle", handle}, {"playId", nullptr}}).find("Vorlandine's own data"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vorlandine

namespace vorlandine {
namespace {

// The commands whose values the page hands over whole: each bound holds before the
// value is worked on, and the answer quotes at most a short start of it.
struct HostileValues : HostileCalls {
  updates::UpdaterHost updater;
  HostileValues() {
    add_formats_commands(*table, *host);
    add_tutorials_commands(*table, *host);
    ReportCommandHooks hooks;
    hooks.app_data = [this] { return std::optional<std::filesystem::path>(app_data()); };
    add_report_commands(*table, std::move(hooks));
    add_update_commands(*table, updater);
  }
};

TEST_F(HostileValues, EachIsBoundedBeforeItIsWorkedOn) {
  auto text = [](const std::string& s) { return Json(s).dump(); };
  const std::string deep(200'000, '[');
  const std::string big_object = "{\"a\":\"" + std::string(1'100'000, 'a') + "\"}";
  struct Case {
    std::string message;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"command":"save_user_format","args":{"fileName":"deep.json","content":)" + text(deep) + "}}",
       "not valid JSON: nested deeper than 128 levels"},
      {R"({"command":"save_user_format","args":{"fileName":"big.json","content":)" + text(big_object) + "}}",
       "that file is too large to be a format"},
      {R"({"command":"export_format_file","args":{"suggestedName":"x.json","content":)" + text(std::string(3'000'000, '[')) + "}}",
       "that file is too large to be a format"},
      {R"({"command":"feedback_save","args":{"draft":{"message":)" + text(std::string(2'000'000, 'w')) +
           R"(,"email":"","includeDetails":false}}})",
       "This message is too large to send."},
      {R"({"command":"update_release_notes","args":{"version":)" + text(std::string(5'000'000, '9')) + "}}",
       "is not a version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 100));
    Answer a = through_channel(c.message);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.text.find(c.error), std::string::npos) << a.text.substr(0, 300);
    EXPECT_LT(a.text.size(), 400u) << "an error quotes only a short prefix of a bad value";
  }
  // Nothing refused was kept: the formats folder lists nothing, no draft came back.
  EXPECT_EQ(through_channel(R"({"command":"list_user_formats","args":{}})").text, "[]");
  EXPECT_FALSE(std::filesystem::exists(app_data() + "/feedback-draft.json"));

  // Planted where the program keeps its own: a progress file of 500 MB is refused unread.
  std::filesystem::create_directories(app_data() + "/tutorials");
  std::filesystem::resize_file((write_text(app_data() + "/tutorials/progress.json", ""), app_data() + "/tutorials/progress.json"),
                               500'000'000);
  Answer progress = through_channel(R"({"command":"tutorials_read","args":{}})");
  EXPECT_FALSE(progress.ok);
  EXPECT_NE(progress.text.find("Tutorial progress is too large."), std::string::npos) << progress.text.substr(0, 300);
}

// An export past its limit is refused from the message's length, before the message is
// read: cut short so it is not even JSON, it still gets the export's own answer.
TEST_F(HostileValues, AnOversizeExportIsRefusedBeforeItsMessageIsRead) {
  for (const char* command : {"save_export", "print_export"}) {
    SCOPED_TRACE(command);
    std::string message = std::string(R"({"command":")") + command + R"(","args":{"kind":"pdf","base64":")";
    message.append(exports::kMaxExportBase64 + 100'000, 'A');
    Answer a = through_channel(message);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, exports::kTooLarge);
  }
  Answer other = through_channel(R"({"command":"vault_read","args":{"rel":")" +
                                 std::string(exports::kMaxExportBase64 + 100'000, 'a') + "\"}}");
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.text, "the call could not be read: it is too large");
}

// A format past the limit is refused at save, so it never vanishes from the list later.
TEST_F(HostileValues, TheFormatsListHoldsWhatWasSavedAndHasABound) {
  const std::string one = "{\"pad\":\"" + std::string(900'000, 'p') + "\"}";
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(through_channel(R"({"command":"save_user_format","args":{"fileName":"f)" + std::to_string(100 + i) +
                                R"(.json","content":)" + Json(one).dump() + "}}")
                    .ok);
  Answer listed = through_channel(R"({"command":"list_user_formats","args":{}})");
  ASSERT_TRUE(listed.ok);
  const Json formats = Json::parse(listed.text);
  EXPECT_LT(listed.text.size(), 33u * 1'048'576u);
  ASSERT_GT(formats.size(), 30u);
  EXPECT_EQ(formats[0]["fileName"], "f100.json") << "the first by name are the ones answered";
}

}  // namespace
}  // namespace vorlandine
