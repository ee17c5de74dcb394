/*
 * Checks the JSON text the bridge builds and reads, then how CommandChannel answers calls of
 * different kinds. The channel test uses a stub dispatcher that records what reaches it, which
 * shows the calls that were answered without it.
 */
#include "lib/bridge.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/command_channel.hpp"

namespace vorlandine {
namespace {

TEST(Bridge, EventScriptsCarryOnlyJson) {
  // A file name from disk must stay data, never become script.
  auto s = bridge::emit_script("vault://external-change", R"({"rel":"a\"); alert(1); (\"\u2028"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s,
            "window.__vorlandineDeliver && window.__vorlandineDeliver(\"vault://external-change\", "
            "{\"rel\":\"a\\\"); alert(1); (\\\"\\u2028\"});");
  EXPECT_EQ(*bridge::emit_script("app://opened", ""),
            "window.__vorlandineDeliver && window.__vorlandineDeliver(\"app://opened\", null);");
  EXPECT_FALSE(bridge::emit_script("app://opened", "alert(1)"));
}

TEST(Bridge, RepliesAndCalls) {
  EXPECT_EQ(bridge::reply_ok(R"({"a":1})"), R"({"ok":true,"value":{"a":1}})");
  // "error" comes before "ok" because nlohmann::json sorts object keys.
  EXPECT_EQ(bridge::reply_error("no vault is open"), R"({"error":"no vault is open","ok":false})");
  auto c = bridge::parse_call(R"({"command":"quit_heard","args":{"id":1}})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->command, "quit_heard");
  EXPECT_EQ(c->args.dump(), R"({"id":1})");
  EXPECT_EQ(bridge::parse_call(R"({"command":"x"})")->args.dump(), "{}");
  // In turn: no text, not an object, no command, a command that is not a string, and unfinished
  // JSON. No error pointer is passed, which parse_call allows.
  for (const char* bad : {"", "[]", R"({"args":{}})", R"({"command":5})", "{"}) EXPECT_FALSE(bridge::parse_call(bad)) << bad;
}

TEST(CommandChannel, RoutesCallsByKind) {
  std::vector<std::string> dispatched;
  CommandChannel channel([&](std::string_view name, Json args, Reply reply) {
    dispatched.push_back(std::string(name) + " " + args.dump());
    reply(Answer{true, "42"});
  });
  struct Case {
    const char* message;
    bool local;
    bool ok;
    const char* text;
  };
  // The second row sends a command the first row gets through, but with local false, and is
  // refused.
  for (const Case& c : {
           Case{R"({"command":"vault_read","args":{"rel":"a"}})", true, true, "42"},
           Case{R"({"command":"vault_read","args":{}})", false, false, "Command vault_read not allowed by ACL"},
           Case{R"({"command":"plugin:event|listen","args":{"event":"app://opened"}})", true, true, "null"},
           Case{R"({"command":"plugin:window|start_dragging"})", true, true, "null"},
           Case{R"({"command":"plugin:window|close"})", true, false, "Command plugin:window|close not allowed by ACL"},
           Case{R"({"command":"plugin:path|join"})", true, false, "Command plugin:path|join not found"},
           Case{"not json", true, false, "the call could not be read: not JSON"},
       }) {
    SCOPED_TRACE(c.message);
    std::optional<Answer> got;
    // got is empty for each row, so the check below also proves that handle replied before
    // returning.
    channel.handle(c.message, "main", c.local, [&](Answer a) { got = a; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok, c.ok);
    EXPECT_EQ(got->text, c.text);
  }
  // Only the first row may reach the dispatcher; the plugin calls, refusals and unreadable text
  // must not.
  EXPECT_EQ(dispatched, std::vector<std::string>{R"(vault_read {"rel":"a"})"});
}

}  // namespace
}  // namespace vorlandine
