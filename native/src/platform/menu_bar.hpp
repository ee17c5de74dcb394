#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace vorlandine::platform {

// The editing commands of the web engine that the Edit menu may run on the focused text.
enum class EditCommand { undo, redo, cut, copy, paste, select_all };

struct NativeMenuItem {
  enum class Kind { action, separator, edit };
  Kind kind = Kind::action;
  std::string id;        // what an action item reports; empty for the others
  std::string label;     // in the tables' form: "&" marks the mnemonic, "&&" is a literal "&"
  std::string shortcut;  // display text only, drawn at the right; never an accelerator
  EditCommand edit = EditCommand::undo;
};

struct NativeMenu {
  std::string title;  // "&File"
  std::vector<NativeMenuItem> items;
};

// "&File" as GTK writes a mnemonic ("_File"); a literal "_" doubles.
std::string mnemonic_label(std::string_view ampersand_label);

struct MenuBarHandlers {
  std::function<void(const std::string& id)> on_item;
  std::function<void(EditCommand)> on_edit;
};

// A GtkMenuBar of `menus`. Shortcuts are plain labels: an accelerator group would take the
// keys from the page before the web view sees them. Nullptr with `error` set on failure.
GtkWidget* build_gtk_menu_bar(const std::vector<NativeMenu>& menus, MenuBarHandlers handlers, std::string* error);

// One column: `bar` at the top, `content` taking the rest.
GtkWidget* above(GtkWidget* bar, GtkWidget* content);

// What the menu bar shows, read back from its widgets (tests and the test driver).
struct ShownItem {
  bool separator = false;
  std::string id;
  std::string label;  // as GTK holds it, with "_" mnemonics
  std::string shortcut;
};
struct ShownMenu {
  std::string title;
  std::vector<ShownItem> items;
};
std::vector<ShownMenu> read_gtk_menu_bar(GtkWidget* bar);

// How many accelerator groups a window holds; the menu bar adds none.
int accel_group_count(GtkWindow* window);

// As if the writer chose the item with this id (the first one when two menus hold it).
bool activate_gtk_menu_item(GtkWidget* bar, std::string_view id);
// Opens the menu at `index` as a click on its title would; a negative index closes any.
bool open_gtk_menu(GtkWidget* bar, int index);

}  // namespace vorlandine::platform
