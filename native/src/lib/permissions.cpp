/*
 * Decides whether a command called from a web view may run, by looking it up in a fixed table of
 * plug-in commands. The table is written per plug-in, then flattened on first use into full
 * command keys, each with its access rules, and is not changed afterwards. `check_call` gives the
 * verdict: it settles which calls need a lookup and leaves the matching of origin and labels to
 * `find_access_rules`. An empty result there means refusal, while an empty result from
 * `check_call` means the call may go ahead.
 */
#include "lib/permissions.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <map>

namespace vorlandine::permissions {

namespace {

// What the main window is given: the shell's nine default groups, the dialog
// plug-in's default group and "allow-start-dragging", resolved to command keys.
const std::map<std::string_view, std::vector<std::string_view>>& allowed_by_plugin() {
  // The views point at string literals, which last as long as the program, so nothing here needs
  // to own its text.
  static const std::map<std::string_view, std::vector<std::string_view>> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "shell_version", "version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging", "theme", "title"}},
  };
  return table;
}

// `std::less<>` lets `find` take a `string_view` key without building a string for each call.
const std::map<std::string, std::vector<CommandAccessRule>, std::less<>>& allowed_table() {
  static const auto table = [] {
    std::map<std::string, std::vector<CommandAccessRule>, std::less<>> t;
    // Plug-in "app" with command "version" becomes the key "plugin:app|version". Each key gets a
    // single local rule naming "main", so a new command needs only its name in the table above.
    for (const auto& [plugin, commands] : allowed_by_plugin())
      for (auto cmd : commands)
        t["plugin:" + std::string(plugin) + "|" + std::string(cmd)] = {CommandAccessRule{true, "", {"main"}, {}}};
    return t;
  }();
  return table;
}

// Plain labels only: a pattern matches exactly its own text, or anything when it is "*".
bool glob_match(std::string_view pattern, std::string_view label) { return pattern == "*" || pattern == label; }

}  // namespace

// The keys come out in sorted order, since they are read from a map, and the list is built once.
const std::vector<std::string>& allowed_command_keys() {
  static const auto keys = [] {
    std::vector<std::string> k;
    for (const auto& [key, rules] : allowed_table()) k.push_back(key);
    return k;
  }();
  return keys;
}

// An unknown key and a known key with no fitting rule both give nullopt, so a list that is
// returned holds at least one rule. The rules are copies.
std::optional<std::vector<CommandAccessRule>> find_access_rules(std::string_view key, std::string_view window_label,
                                                                std::string_view webview_label, bool local_origin) {
  // The denied table is empty in this program.
  auto it = allowed_table().find(key);
  if (it == allowed_table().end()) return std::nullopt;
  std::vector<CommandAccessRule> kept;
  for (const auto& rule : it->second) {
    // Every rule in the table is local, so a call from a remote origin loses them all here and is
    // refused.
    if (rule.local != local_origin) continue;  // remote rules would also match their URL pattern
    // One matching label is enough, the web view's or the window's. An empty pattern list matches
    // nothing.
    bool matches = std::any_of(rule.webview_patterns.begin(), rule.webview_patterns.end(),
                               [&](const auto& p) { return glob_match(p, webview_label); }) ||
                   std::any_of(rule.window_patterns.begin(), rule.window_patterns.end(),
                               [&](const auto& p) { return glob_match(p, window_label); });
    if (matches) kept.push_back(rule);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<std::string> check_call(std::string_view command, std::string_view window_label,
                                      std::string_view webview_label, bool local_origin) {
  // While this is false, a local call without the "plugin:" prefix passes with no lookup. Turning
  // it on would refuse all of those calls until their keys were added, as the table holds plug-in
  // keys alone.
  constexpr bool own_commands_listed = false;
  const bool checked = command.starts_with("plugin:") || own_commands_listed || !local_origin;
  if (!checked) return std::nullopt;
  // From the local "main" window, "plugin:dialog|open" finds its rule and passes;
  // "plugin:dialog|ask" has no key and falls through to the refusal.
  if (find_access_rules(command, window_label, webview_label, local_origin)) return std::nullopt;
  return "Command " + text::prefix_for_error(command) + " not allowed by ACL";
}

}  // namespace vorlandine::permissions
