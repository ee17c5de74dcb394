/*
 * Joins static tables of ids and labels with a table of chords to build the menu bar, and sends a
 * chosen item's id either down the quit path or to the page. The id ties it all together: it finds
 * the chord when an item is built and is the whole payload of the event later, so an id changed in
 * one table must change in the other. Items of the Edit menu and a few fixed ones are built apart
 * from the tables and bring their own text and keys.
 */
#include "lib/menu.hpp"

#include <nlohmann/json.hpp>

namespace vorlandine::menu {

using platform::EditCommand;
using platform::NativeMenu;
using platform::NativeMenuItem;

namespace {

// The tables are written once, in a Mac's words.
const std::vector<MenuRow> kFileRows = {
    {"new-play", "New Play…"},
    {"import-draft", "Import a Draft…"},
    {"open-vault", "Open Vault…"},
    {"all-plays", "All Plays"},
    {"", ""},
    {"save", "Save"},
    {"reveal", "Reveal in Finder"},
    {"", ""},
    {"export-pdf", "Export PDF…"},
    {"export-docx", "Export .docx…"},
    {"export-odt", "Export .odt…"},
    {"print", "Print…"},
};

const std::vector<MenuRow> kScriptRows = {
    {"el-act", "Act"},
    {"el-scene", "Scene"},
    {"el-sceneHeading", "Scene Heading"},
    {"el-action", "Action"},
    {"el-character", "Character"},
    {"el-parenthetical", "Parenthetical"},
    {"el-dialogue", "Dialogue"},
    {"el-transition", "Transition"},
    {"el-lyric", "Lyric"},
    {"", ""},
    {"mark-strong", "Bold"},
    {"mark-em", "Italic"},
    {"mark-underline", "Underline"},
    {"", ""},
    {"line-break", "Line Break"},
    {"page-break", "Page Break"},
    {"", ""},
    {"spelling-next", "Next Misspelling"},
    {"", ""},
    {"title-page", "Edit Opening Pages…"},
};

// Rows whose id has no entry in windows_shortcuts, such as split-row and zoom-fit-width, still
// become items but show no chord.
const std::vector<MenuRow> kViewRows = {
    {"view-script", "Script"},
    {"view-corkboard", "Board"},
    {"view-outliner", "Outline"},
    {"view-cast", "Cast"},
    {"view-changes", "Changes"},
    {"", ""},
    {"toggle-binder", "Binder"},
    {"toggle-inspector", "Inspector"},
    {"toggle-comments", "Comments"},
    {"", ""},
    {"split-row", "Split Side by Side"},
    {"split-col", "Split Top and Bottom"},
    {"close-pane", "Close Pane"},
    {"", ""},
    {"zoom-in", "Zoom In"},
    {"zoom-out", "Zoom Out"},
    {"zoom-actual", "Actual Size"},
    {"zoom-fit-width", "Fit Width"},
    {"zoom-fit-page", "Fit Page"},
    {"", ""},
    {"focus", "Focus"},
};

// view-cast stands here as well as in the View table. Both rows carry one id, so both show Ctrl+4
// and send the same event.
const std::vector<MenuRow> kPlayRows = {
    {"view-cast", "Cast"},
    {"history", "Versions…"},
    {"", ""},
    {"find", "Find…"},
    {"find-replace", "Find and Replace…"},
    {"goto-scene", "Go to Scene…"},
    {"scene-prev", "Previous Scene"},
    {"scene-next", "Next Scene"},
    {"", ""},
    {"comment", "Comment"},
};

const std::vector<MenuRow> kHelpRows = {
    {"tutorials", "Tutorials"},
    {"shortcuts", "Keyboard Shortcuts"},
    {"", ""},
    {"copy-diagnostics", "Copy Diagnostics"},
    {"report-problem", "Send Feedback…"},
};

NativeMenuItem separator() {
  NativeMenuItem s;
  s.kind = NativeMenuItem::Kind::separator;
  return s;
}

// Skips the Finder wording and the chord lookup of windows_menu_item, so a shortcut row added for
// an id built here would not show beside it.
NativeMenuItem direct(std::string_view id, std::string_view label) {
  NativeMenuItem i;
  i.id = id;
  i.label = label;
  return i;
}

// The toolkit's own editing items, with its own words and keys.
NativeMenuItem edit_item(EditCommand command, std::string_view id, std::string_view label, std::string_view keys) {
  // The chord comes from the caller and not from windows_shortcuts, so asking windows_shortcut for
  // "undo" or "copy" finds nothing.
  NativeMenuItem i;
  i.kind = NativeMenuItem::Kind::edit;
  i.edit = command;
  i.id = id;
  i.label = label;
  i.shortcut = keys;
  return i;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that holds the searched word is
  // not replaced again. In "Reveal in Finder" the match is at 10, "Files" goes in, and the next
  // search starts at 15, the end. The searched word must not be empty, since an empty one matches
  // at every position and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

const std::vector<ShortcutRow>& windows_shortcuts() {
  // Built on the first call and kept for the life of the program, so the reference stays good. The
  // views point at string literals and need no owner.
  static const std::vector<ShortcutRow> rows = {
      {"new-play", "Ctrl+N"},
      {"open-vault", "Ctrl+O"},
      {"all-plays", "Ctrl+Shift+O"},
      {"save", "Ctrl+S"},
      {"export-pdf", "Ctrl+Shift+E"},
      {"print", "Ctrl+P"},
      {"settings", "Ctrl+,"},
      {"el-act", "Ctrl+Shift+1"},
      {"el-scene", "Ctrl+Shift+2"},
      {"el-sceneHeading", "Ctrl+Shift+S"},
      {"el-action", "Ctrl+Shift+A"},
      {"el-character", "Ctrl+Shift+C"},
      {"el-parenthetical", "Ctrl+Shift+P"},
      {"el-dialogue", "Ctrl+Shift+D"},
      {"el-transition", "Ctrl+Shift+T"},
      {"el-lyric", "Ctrl+Shift+L"},
      {"mark-strong", "Ctrl+B"},
      {"mark-em", "Ctrl+I"},
      {"mark-underline", "Ctrl+U"},
      {"line-break", "Shift+Enter"},
      {"page-break", "Ctrl+Enter"},
      {"spelling-next", "Ctrl+;"},
      {"view-script", "Ctrl+1"},
      {"view-corkboard", "Ctrl+2"},
      {"view-outliner", "Ctrl+3"},
      {"view-cast", "Ctrl+4"},
      {"view-changes", "Ctrl+5"},
      {"toggle-binder", "Ctrl+Shift+B"},
      {"toggle-inspector", "Ctrl+Shift+I"},
      {"toggle-comments", "Ctrl+Shift+M"},
      {"zoom-in", "Ctrl++"},
      {"zoom-out", "Ctrl+-"},
      {"zoom-actual", "Ctrl+0"},
      {"focus", "Ctrl+Shift+F"},
      {"find", "Ctrl+F"},
      {"find-replace", "Ctrl+H"},
      {"goto-scene", "Ctrl+Shift+J"},
      {"scene-prev", "Ctrl+PageUp"},
      {"scene-next", "Ctrl+PageDown"},
      {"comment", "Ctrl+M"},
      {"shortcuts", "Ctrl+/"},
  };
  return rows;
}

// Compares whole ids and takes the first match, which is why an id should have one row. No match
// gives nullopt, not an empty text.
std::optional<std::string_view> windows_shortcut(std::string_view id) {
  for (const auto& r : windows_shortcuts())
    if (r.id == id) return r.text;
  return std::nullopt;
}

NativeMenuItem windows_menu_item(std::string_view id, std::string_view label) {
  NativeMenuItem item;
  item.id = id;
  // Only the label is reworded; the id must pass through untouched, because the chord lookup and
  // the menu event depend on it.
  item.label = replace_all(std::string(label), "Finder", "Files");
  if (auto keys = windows_shortcut(id)) item.shortcut = *keys;
  return item;
}

NativeMenu submenu_from_rows(std::string_view title, const std::vector<MenuRow>& rows) {
  NativeMenu menu{std::string(title), {}};
  // An empty id alone makes a row a separator; whatever label it has is dropped.
  for (const auto& row : rows) menu.items.push_back(row.id.empty() ? separator() : windows_menu_item(row.id, row.label));
  return menu;
}

std::vector<NativeMenu> menu_bar(bool packaged) {
  std::vector<NativeMenu> bar;
  NativeMenu file = submenu_from_rows("&File", kFileRows);
  file.items.push_back(separator());
  // Settings is added by hand but still goes through windows_menu_item, which gives it Ctrl+, from
  // the table. Quit, added with direct, shows no chord.
  file.items.push_back(windows_menu_item("settings", "Settings…"));
  file.items.push_back(separator());
  file.items.push_back(direct("quit", "&Quit"));
  bar.push_back(std::move(file));

  bar.push_back({"&Edit",
                 {edit_item(EditCommand::undo, "undo", "&Undo", "Ctrl+Z"),
                  edit_item(EditCommand::redo, "redo", "&Redo", "Ctrl+Shift+Z"), separator(),
                  edit_item(EditCommand::cut, "cut", "Cu&t", "Ctrl+X"),
                  edit_item(EditCommand::copy, "copy", "&Copy", "Ctrl+C"),
                  edit_item(EditCommand::paste, "paste", "&Paste", "Ctrl+V"),
                  edit_item(EditCommand::select_all, "select-all", "Select &All", "Ctrl+A")}});
  bar.push_back(submenu_from_rows("&Script", kScriptRows));
  bar.push_back(submenu_from_rows("&View", kViewRows));
  bar.push_back(submenu_from_rows("&Play", kPlayRows));

  NativeMenu help = submenu_from_rows("&Help", kHelpRows);
  help.items.push_back(separator());
  // In a packaged copy this line adds nothing and About follows the separator directly, so the
  // group is never empty.
  if (!packaged) help.items.push_back(direct("check-updates", "Check for Updates…"));
  help.items.push_back(direct("about", "About Vorlandine"));
  bar.push_back(std::move(help));
  return bar;
}

std::optional<std::string_view> page_edit_action(EditCommand command) {
  // The editor keeps its own history; the web engine's undo knows nothing of it.
  if (command == EditCommand::undo) return "undo";
  if (command == EditCommand::redo) return "redo";
  // Cut, copy, paste and select all come here: no page action, which leaves them to the engine's
  // names in engine_edit_command.
  return std::nullopt;
}

std::string_view engine_edit_command(EditCommand command) {
  // With no default case, a compiler that warns about unhandled enumerators can point out a
  // command added later. Undo and redo have names here too, though page_edit_action also answers
  // them.
  switch (command) {
    case EditCommand::undo: return "Undo";
    case EditCommand::redo: return "Redo";
    case EditCommand::cut: return "Cut";
    case EditCommand::copy: return "Copy";
    case EditCommand::paste: return "Paste";
    case EditCommand::select_all: return "SelectAll";
  }
  // Reached only by a value that matches no case above.
  return "";
}

void on_menu_event(const MenuEventSeams& seams, std::string_view id) {
  if (id == "quit") {
    // The order matters: the exit runs only after request_quit has returned true. On false, or
    // when either function is unset, nothing more happens here. The return below keeps "quit" from
    // reaching the page in every case.
    if (seams.request_quit && seams.request_quit() && seams.exit_app) seams.exit_app();
    return;
  }
  if (!seams.emit) return;
  try {
    // The payload is the id as a JSON string, quotes included: view-corkboard is sent as
    // "view-corkboard". Building it stands inside the try because dump throws on text that is not
    // valid UTF-8.
    seams.emit(kMenuActionEvent, nlohmann::json(std::string(id)).dump());
  } catch (...) {
    // A failure to tell the page is ignored; the writer can choose again.
  }
}

}  // namespace vorlandine::menu
