/*
 * Checks the built menu bar as plain text and drives the menu event with fake functions that count
 * their calls. Most tests flatten a menu into one string per item, so order, label and chord are
 * compared together. Menus are picked by position, 0 for File, 1 for Edit and 5 for Help, so a
 * menu put in between shifts those indexes.
 */
#include "lib/menu.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vorlandine::menu {
namespace {

using platform::NativeMenuItem;

// One string per item: a dash for a separator, else the label, with a tab and the chord added only
// when there is one. "Save" with Ctrl+S gives "Save\tCtrl+S".
std::vector<std::string> texts(const platform::NativeMenu& m) {
  std::vector<std::string> out;
  for (const auto& i : m.items)
    out.push_back(i.kind == NativeMenuItem::Kind::separator ? "—" : i.label + (i.shortcut.empty() ? "" : "\t" + i.shortcut));
  return out;
}

TEST(MenuBar, ItemsAreNamedForThisSystemWithTheirShortcutAsText) {
  struct Case {
    const char* id;
    const char* label;
    const char* label_out;
    const char* shortcut;
  };
  // The cases cover a reworded label, items with a chord and items without one, whose shortcut
  // must be empty.
  for (const Case& c : {Case{"reveal", "Reveal in Finder", "Reveal in Files", ""},
                        Case{"save", "Save", "Save", "Ctrl+S"}, Case{"import-draft", "Import a Draft…", "Import a Draft…", ""},
                        Case{"comment", "Comment", "Comment", "Ctrl+M"},
                        Case{"scene-next", "Next Scene", "Next Scene", "Ctrl+PageDown"}}) {
    auto item = windows_menu_item(c.id, c.label);
    EXPECT_EQ(item.label, c.label_out) << c.id;
    EXPECT_EQ(item.shortcut, c.shortcut) << c.id;
    EXPECT_EQ(item.kind, NativeMenuItem::Kind::action);
  }
}

TEST(MenuBar, TheShortcutTableHasOneRowPerIdAndEveryIdIsAnItem) {
  // A fixed count, so adding or removing a chord must be matched here.
  EXPECT_EQ(windows_shortcuts().size(), 41u);
  std::set<std::string> ids, items;
  // insert reports false in second when the id is already in the set, which is how a duplicate row
  // shows up.
  for (const auto& r : windows_shortcuts()) EXPECT_TRUE(ids.insert(std::string(r.id)).second) << r.id;
  // The unpackaged bar is used because it has every item of the packaged one and the update item
  // besides.
  for (const auto& m : menu_bar(false))
    for (const auto& i : m.items) items.insert(i.id);
  for (const auto& id : ids) EXPECT_TRUE(items.count(id)) << id << " has a shortcut but no item";
  EXPECT_EQ(windows_shortcut("toggle-comments"), "Ctrl+Shift+M");
  EXPECT_EQ(windows_shortcut("find-replace"), "Ctrl+H");
  // Versions is a menu item without a chord, so the lookup must come back empty.
  EXPECT_FALSE(windows_shortcut("history"));
}

TEST(MenuBar, MenusInOrderAndTheFileMenuEndsInSettingsAndQuit) {
  auto bar = menu_bar(false);
  std::vector<std::string> titles;
  for (const auto& m : bar) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Script", "&View", "&Play", "&Help"}));
  auto file = texts(bar[0]);
  // Guards the step back of four from the end below, which would be undefined on a shorter menu.
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(file.end() - 4, file.end()),
            (std::vector<std::string>{"—", "Settings…\tCtrl+,", "—", "&Quit"}));
  EXPECT_EQ(bar[0].items.back().id, "quit");
  EXPECT_EQ(file.front(), "New Play…\tCtrl+N");
  EXPECT_EQ(texts(bar[1]), (std::vector<std::string>{"&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z", "—", "Cu&t\tCtrl+X",
                                                     "&Copy\tCtrl+C", "&Paste\tCtrl+V", "Select &All\tCtrl+A"}));
  for (const auto& i : bar[1].items)
    if (i.kind != NativeMenuItem::Kind::separator) EXPECT_EQ(i.kind, NativeMenuItem::Kind::edit);
}

TEST(MenuBar, OnlyAnUnpackagedCopyOffersToCheckForUpdates) {
  EXPECT_EQ(texts(menu_bar(false)[5]),
            (std::vector<std::string>{"Tutorials", "Keyboard Shortcuts\tCtrl+/", "—", "Copy Diagnostics", "Send Feedback…",
                                      "—", "Check for Updates…", "About Vorlandine"}));
  // Only the tail is compared: with the update item gone, the separator must stand right before
  // About.
  auto packaged = texts(menu_bar(true)[5]);
  EXPECT_EQ(std::vector<std::string>(packaged.end() - 2, packaged.end()),
            (std::vector<std::string>{"—", "About Vorlandine"}));
}

TEST(MenuBar, ExitGoesThroughTheQuitProtocolAndEverythingElseToThePage) {
  struct World {
    std::vector<std::string> emitted;
    int asked = 0, exits = 0;
    bool decided = false;
  } w;
  // The lambdas hold w by reference, so setting decided later changes what the same seams answer.
  MenuEventSeams seams{[&] {
                         ++w.asked;
                         return w.decided;
                       },
                       [&] { ++w.exits; },
                       [&](std::string_view e, const std::string& p) { w.emitted.push_back(std::string(e) + " " + p); }};
  on_menu_event(seams, "view-corkboard");
  on_menu_event(seams, "quit");
  // The first quit was asked about but not yet decided: one question, no exit, and only the
  // earlier view-corkboard event sent.
  EXPECT_EQ(w.emitted, (std::vector<std::string>{"menu://action \"view-corkboard\""}));
  EXPECT_EQ(w.asked, 1);
  EXPECT_EQ(w.exits, 0);
  w.decided = true;
  on_menu_event(seams, "quit");
  EXPECT_EQ(w.exits, 1);
  // Still one event after two quits, which shows that neither was passed to the page.
  EXPECT_EQ(w.emitted.size(), 1u);
  // A failure to tell the page is dropped.
  seams.emit = [](std::string_view, const std::string&) { throw std::runtime_error("gone"); };
  EXPECT_NO_THROW(on_menu_event(seams, "save"));
}

TEST(MenuBar, UndoAndRedoAreThePagesAndTheOtherEditsTheEngines) {
  using platform::EditCommand;
  EXPECT_EQ(page_edit_action(EditCommand::undo), "undo");
  EXPECT_EQ(page_edit_action(EditCommand::redo), "redo");
  // Paste stands for the commands the page does not answer; an empty result is what sets them
  // apart.
  EXPECT_FALSE(page_edit_action(EditCommand::paste));
  EXPECT_EQ(engine_edit_command(EditCommand::select_all), "SelectAll");
}

}  // namespace
}  // namespace vorlandine::menu
