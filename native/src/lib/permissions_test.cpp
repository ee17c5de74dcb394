/*
 * Holds the call gate to fixed answers and the access table to fixed counts. The first two tests
 * put commands through check_call with the window, webview and origin varied, and compare the
 * whole refusal text. The third walks the table itself and asks find_access_rules about each key,
 * so a key added or dropped changes a count and fails.
 */
#include "lib/permissions.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vorlandine::permissions {
namespace {

TEST(Permissions, CallsFromTheMainWindow) {
  struct Case {
    const char* command;
    // None means the call passes; otherwise the exact text is compared, so a reworded refusal
    // fails too.
    std::optional<std::string> refusal;
  };
  for (const Case& c : {
           Case{"plugin:window|start_dragging", std::nullopt},
           Case{"plugin:window|internal_toggle_maximize", std::nullopt},
           Case{"plugin:event|listen", std::nullopt},
           Case{"plugin:event|unlisten", std::nullopt},
           Case{"plugin:dialog|message", std::nullopt},
           Case{"plugin:dialog|open", std::nullopt},
           Case{"plugin:dialog|save", std::nullopt},
           Case{"vault_read", std::nullopt},
           Case{"no_such_cmd", std::nullopt},  // not the list's to refuse; the dispatcher answers
           Case{"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
           Case{"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
           Case{"plugin:app|app_hide", "Command plugin:app|app_hide not allowed by ACL"},
           Case{"plugin:updater|check", "Command plugin:updater|check not allowed by ACL"},
           Case{"plugin:vault-picker|pick", "Command plugin:vault-picker|pick not allowed by ACL"},
       }) {
    EXPECT_EQ(check_call(c.command, "main", "main", true), c.refusal) << c.command;
  }
}

TEST(Permissions, OtherWindowsAndRemotePagesAreRefused) {
  EXPECT_EQ(check_call("plugin:event|listen", "other", "other", true),
            "Command plugin:event|listen not allowed by ACL");
  // The same command passes in the first test, where only the origin differs, so the origin alone
  // causes this refusal.
  EXPECT_EQ(check_call("vault_read", "main", "main", false), "Command vault_read not allowed by ACL");
  EXPECT_EQ(check_call("plugin:event|listen", "main", "main", false),
            "Command plugin:event|listen not allowed by ACL");
}

TEST(Permissions, TheAccessTableByPlugin) {
  std::map<std::string, int> per_plugin;
  for (const auto& key : allowed_command_keys()) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // Seven is the length of "plugin:". In "plugin:window|start_dragging" the bar stands at 13, so
    // six letters from 7 give "window".
    per_plugin[key.substr(7, key.find('|') - 7)]++;
    auto rules = find_access_rules(key, "main", "main", true);
    // This and the size check end the test before the first rule is read from an empty result.
    ASSERT_TRUE(rules) << key;
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].window_patterns, std::vector<std::string>{"main"});
  }
  // The counts add up to 96 keys. Whole maps are compared, so a plug-in that is not listed here
  // fails as well.
  const std::map<std::string, int> expected = {{"app", 8},  {"dialog", 3},    {"event", 4}, {"image", 5},
                                               {"menu", 22}, {"path", 8},     {"resources", 1},
                                               {"tray", 12}, {"webview", 4}, {"window", 29}};
  EXPECT_EQ(per_plugin, expected);
}

}  // namespace
}  // namespace vorlandine::permissions
