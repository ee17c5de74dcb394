#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::permissions {

struct CommandAccessRule {
  bool local = true;
  std::string remote_url_pattern;  // only when !local
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

// Every plug-in command key ("plugin:window|start_dragging") the main window may call.
const std::vector<std::string>& allowed_command_keys();

// The rules that let `key` be called from this window, webview and origin; none when refused.
std::optional<std::vector<CommandAccessRule>> find_access_rules(std::string_view key, std::string_view window_label,
                                                                std::string_view webview_label, bool local_origin);

// Checks one call before it reaches a receiver: an error text when refused, else none.
// The program's own commands from the local origin pass unchecked.
std::optional<std::string> check_call(std::string_view command, std::string_view window_label,
                                      std::string_view webview_label, bool local_origin);

}  // namespace vorlandine::permissions
