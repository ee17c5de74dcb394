#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_bar.hpp"

namespace vorlandine::menu {

inline constexpr std::string_view kMenuActionEvent = "menu://action";

struct MenuRow {
  std::string_view id;  // empty: a separator
  std::string_view label;
};

struct ShortcutRow {
  std::string_view id;
  std::string_view text;
};

// The PC chords, in words, of every item that has one.
const std::vector<ShortcutRow>& windows_shortcuts();
std::optional<std::string_view> windows_shortcut(std::string_view id);

// One item as this system names it: "Finder" becomes "Files", and the shortcut, when
// the item has one, is shown beside it.
platform::NativeMenuItem windows_menu_item(std::string_view id, std::string_view label);
platform::NativeMenu submenu_from_rows(std::string_view title, const std::vector<MenuRow>& rows);

// The whole menu bar, in order; a packaged copy is updated by its store and has no update item.
std::vector<platform::NativeMenu> menu_bar(bool packaged);

// The Edit menu's items that the page's editor answers itself (its own history).
std::optional<std::string_view> page_edit_action(platform::EditCommand command);
// The web engine's name for an editing command ("Copy").
std::string_view engine_edit_command(platform::EditCommand command);

struct MenuEventSeams {
  // Starts the quit path; true when the quit was already decided.
  std::function<bool()> request_quit;
  std::function<void()> exit_app;
  std::function<void(std::string_view event, const std::string& payload_json)> emit;
};

// Every item but Quit goes to the page as its id; Quit goes through the quit protocol.
void on_menu_event(const MenuEventSeams& seams, std::string_view id);

}  // namespace vorlandine::menu
