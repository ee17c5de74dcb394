// Every item a writer can choose leads somewhere: each item of the menu bar (through the host's
// menu actions), each toolbar button, each entry of the document menu and each door of the
// Welcome screen changes what the window shows or asks the host for something, and none of them
// shows words that stand in for a feature.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <regex>
#include <set>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Words that stand in for a feature not built.
const std::vector<std::string> kPlaceholders = {"Settings arrive with the Settings sheet.", "once they are installed."};
// Items whose feature belongs to work not yet landed (Help & Tutorials); the walk names them
// rather than failing.
const std::vector<std::string> kOwnedElsewhere = {"tutorials", "Help"};

bool owned_elsewhere(const std::string& name) {
  for (const auto& w : kOwnedElsewhere)
    if (name.find(w) != std::string::npos) return true;
  return false;
}

void write_text_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

// What the window shows, leaving out what changes by itself (the clock in the status bar, a
// toast's fading); toasts are told apart by their words.
const std::string kDigest = R"JS(
  const q = (s) => [...document.querySelectorAll(s)];
  const ed = document.querySelector('.paneroot .play-editor');
  const sel = getSelection();
  const at = document.activeElement;
  return JSON.stringify({
    layers: q('[role="dialog"], [role="menu"], [role="alertdialog"], [role="listbox"]').map((e) => e.getAttribute('aria-label') ?? e.id),
    toasts: q('.toast__title').map((e) => e.textContent),
    shell: document.querySelector('[data-testid="app-root"]')?.className,
    body: [...(document.querySelector('[data-testid="app-root"]')?.children ?? [])]
      .filter((e) => !e.classList.contains('app-shell__foot'))
      .map((e) => e.textContent).join('|'),
    zoom: [document.querySelector('.paneroot')?.getAttribute('style'), document.querySelector('.zoom__level')?.textContent],
    html: ed ? ed.innerHTML : null,
    caret: sel && sel.anchorNode ? [sel.anchorOffset, sel.focusOffset, sel.anchorNode.textContent?.slice(0, 40), String(sel)] : null,
    focus: at ? at.tagName + '/' + (at.getAttribute('aria-label') ?? at.className) : null,
    theme: document.documentElement.getAttribute('data-theme'),
    said: q('[data-announcer]').map((e) => e.textContent).join('|'),
    sections: q('.paneroot [data-surface], .pane').length,
  });
)JS";

// The page's calls that happen by themselves, not because of an item.
const std::set<std::string> kBackground = {"set_buffer_state", "recovery_write", "recovery_remove", "watcher_status",
                                           "system_accent", "steady_caret", "telemetry_record", "store_write", "store_read",
                                           "versions_snapshot", "vault_list", "vault_read", "vault_stat", "folder_access_state",
                                           "update_state", "page_painted", "get_settings", "recovery_list"};

// Words of another system, which nothing on this one may show: in the window's text and in the
// names its controls are spoken by.
const std::string kOtherSystemShown = R"JS(
  const words = /Windows|File Explorer|Recycle Bin|\bPCs?\b|\bMacs?\b|macOS|Finder|Microsoft|Control-click|\bExit\b/;
  const said = [document.body.innerText];
  for (const e of document.querySelectorAll('[aria-label], [title], [placeholder]'))
    said.push(e.getAttribute('aria-label') ?? '', e.getAttribute('title') ?? '', e.getAttribute('placeholder') ?? '');
  for (const line of said.join('\n').split('\n')) if (words.test(line)) return line.trim().slice(0, 160);
  return '';
)JS";

std::string other_system_shown(RunningProgram& p) { return p.eval(kOtherSystemShown).get<std::string>(); }

std::string other_system_in_menus(const json& menus) {
  static const std::regex words(R"(Windows|File Explorer|Recycle Bin|\bPCs?\b|\bMacs?\b|macOS|Finder|Microsoft|\bE_?xit\b)");
  for (const auto& m : menus)
    for (const auto& i : m["items"])
      if (i.contains("label") && std::regex_search(i["label"].get<std::string>(), words)) return i["label"];
  return "";
}

struct MenuWalk : FreshHome {
  MenuWalk() : FreshHome("menu-walk") {}
};

std::string placeholder_shown(RunningProgram& p) {
  const std::string text = p.eval("return document.body.innerText;").get<std::string>();
  for (const auto& w : kPlaceholders)
    if (text.find(w) != std::string::npos) return w;
  return "";
}

// The layers left open after an item, closed as a writer would, with Escape.
void close_layers(WriterAtWindow& writer) {
  for (int i = 0; i < 4; ++i) {
    if (!writer.program().eval("return !!document.querySelector('[role=\"dialog\"], [role=\"menu\"], [role=\"alertdialog\"], .findbar__row, .app-shell.is-focus, [role=\"listbox\"]');").get<bool>()) return;
    writer.press(XK_Escape);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// What each item showed in another system's words.
std::vector<std::string> g_other_system;

// Runs `act` and answers what came of it: "" when nothing did, else what changed.
std::string outcome(WriterAtWindow& writer, const std::function<void()>& act, std::string* placeholder) {
  RunningProgram& p = writer.program();
  p.take_calls(std::chrono::milliseconds(200));
  // Words an earlier item left on screen (a toast still fading) are not this item's.
  const std::string shown_before = placeholder_shown(p);
  const std::string before = p.eval(kDigest).get<std::string>();
  act();
  std::string seen;
  for (auto end = Clock::now() + std::chrono::seconds(4); Clock::now() < end && seen.empty();) {
    for (const auto& name : p.take_calls(std::chrono::milliseconds(150)))
      if (!kBackground.count(name)) seen = "called " + name;
    if (seen.empty() && p.eval(kDigest).get<std::string>() != before) seen = "the window changed";
  }
  *placeholder = placeholder_shown(p);
  if (*placeholder == shown_before) placeholder->clear();
  if (auto words = other_system_shown(p); !words.empty()) g_other_system.push_back(words);
  return seen;
}

// A play with two scenes, a misspelling and a line to select, open in the editor.
void open_walk_play(RunningProgram& program, WriterAtWindow& writer, const fs::path& home) {
  ASSERT_EQ(writer.make_play("The Walk"), "");
  const fs::path script = home / "Documents/Plays/The Walk/The Walk.fountain";
  write_text_file(script, "INT. KITCHEN - NIGHT\n\nMara waits by teh door.\n\nMARA\nWho is there?\n\nINT. HALL - NIGHT\n\nThe door opens.\n");
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor')?.textContent.includes('The door opens.')", std::chrono::seconds(20)))
      << "the script written outside never showed";
  ASSERT_TRUE(writer.wait_still(".paneroot .play-editor .pl-action"));
  ASSERT_TRUE(writer.click_end_of_last(".paneroot .play-editor .pl-action"));
  (void)program;
}

// Selects the words of the first action line, so the marks and the clipboard have something.
void select_first_action(RunningProgram& program) {
  program.eval(R"JS(
    const line = document.querySelector('.paneroot .play-editor .pl-action');
    document.querySelector('.paneroot .play-editor').focus();
    const r = document.createRange();
    r.selectNodeContents(line);
    const s = getSelection();
    s.removeAllRanges();
    s.addRange(r);
    return true;
  )JS");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The caret at the end of the script's last action line, the editor holding the keyboard.
void caret_at_end(RunningProgram& program) {
  program.eval(R"JS(
    const v = document.querySelector('.paneroot .play-editor');
    const lines = v.querySelectorAll('.pl-action');
    const line = lines[lines.length - 1];
    v.focus();
    line.scrollIntoView({ block: 'center' });
    const r = document.createRange();
    r.selectNodeContents(line);
    r.collapse(false);
    const s = getSelection();
    s.removeAllRanges();
    s.addRange(r);
    return true;
  )JS");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST_F(MenuWalk, EveryItemOfTheMenuBarToolbarDocumentMenuAndWelcomeLeadsSomewhere) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  program.call("resize", {{"width", 1280}, {"height", 900}});
  WriterAtWindow writer(program, x);
  std::vector<std::string> nothing, placeholders, elsewhere;
  auto judge = [&](const std::string& name, const std::string& seen, const std::string& placeholder) {
    if (!placeholder.empty()) {
      if (owned_elsewhere(name)) elsewhere.push_back(name + " (\"" + placeholder + "\")");
      else placeholders.push_back(name + " (\"" + placeholder + "\")");
    } else if (seen.empty()) {
      nothing.push_back(name);
    }
  };

  // The Welcome screen: every door and link, each undone before the next.
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"welcome-screen\"]')"));
  writer.screenshot("walk-welcome");
  const json doors = program.eval("return [...document.querySelectorAll('[data-testid=\"welcome-screen\"] button')].map((b) => b.textContent.trim()).filter((t) => t);");
  for (const auto& door : doors) {
    const std::string label = door.get<std::string>();
    if (label.find("Documents") != std::string::npos) continue;  // the way into the play below
    program.call("script-dialogs", {{"answers", json::array({nullptr})}});
    std::string placeholder;
    const std::string seen = outcome(writer, [&] { writer.click_where_text("[data-testid=\"welcome-screen\"] button", label); }, &placeholder);
    judge("Welcome › " + label, seen, placeholder);
    close_layers(writer);
  }

  open_walk_play(program, writer, home);
  writer.screenshot("walk-play");

  // The menu bar, item by item, through the host's own menu actions.
  const json menus = program.call("menu")["menus"];
  EXPECT_EQ(other_system_in_menus(menus), "");
  // Each menu open, for people to look at.
  for (int i = 0; i < int(menus.size()); ++i) {
    ASSERT_TRUE(program.call("menu-open", {{"index", i}})["ok"].get<bool>());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.call("screenshot", {{"path", (screenshots_dir() / ("walk-menu-" + std::to_string(i) + ".png")).string()}, {"screen", true}});
    program.call("menu-open", {{"index", -1}});
  }
  std::vector<std::pair<std::string, std::string>> items;  // id, menu title
  for (const auto& m : menus)
    for (const auto& i : m["items"])
      if (i.contains("id") && !i["id"].get<std::string>().empty()) items.emplace_back(i["id"].get<std::string>(), m["title"].get<std::string>());
  ASSERT_GT(items.size(), 40u);
  // Leaving the play, a new play and quitting go last: they end what the rest stands on.
  const std::vector<std::string> last = {"new-play", "all-plays", "quit"};
  auto walk_item = [&](const std::string& id, const std::string& menu) {
    if (id == "copy" || id == "cut" || id.rfind("mark-", 0) == 0) select_first_action(program);
    // Each item where it has something to do: unsaved words to save and undo, a misspelling
    // after the caret, another surface, pane or zoom to come back from.
    if (id == "save") {
      // Unsaved words a refused write left: Save tries again at once.
      program.call("refuse-writes", {{"under", json::array({(home / "Documents/Plays/The Walk").string()})}, {"code", EACCES}});
      caret_at_end(program);
      writer.type(" Yes.");
      writer.wait_for("document.querySelector('.statusbar__save')?.textContent === 'Not saved'", std::chrono::seconds(10));
      program.call("refuse-writes", {{"under", json::array()}});
    }
    if (id == "undo") {
      caret_at_end(program);
      writer.type(" No.");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (id == "spelling-next") {
      program.eval("const v = document.querySelector('.paneroot .play-editor'); v.focus(); const s = getSelection(); s.collapse(v.querySelector('.pl-scene-heading, .pl-action') ?? v, 0); return true;");
      writer.wait_for("document.querySelector('.paneroot .play-editor .pl-misspelled')", std::chrono::seconds(10));
    }
    // A step down always shows: a step up may not, where a narrow pane holds the level down.
    // Each is waited for until drawn, or the item's own change could land in the same look.
    const std::map<std::string, std::string> readied = {{"view-script", "view-corkboard"}, {"close-pane", "split-row"}, {"zoom-actual", "zoom-out"}};
    if (auto r = readied.find(id); r != readied.end()) {
      const std::string was = program.eval(kDigest).get<std::string>();
      program.call("menu-activate", {{"item", r->second}});
      ASSERT_TRUE(writer.wait_for("(() => { " + kDigest + " })() !== " + json(was).dump(), std::chrono::seconds(20))) << r->second << " changed nothing";
    }
    // A dialog of the system answers "cancelled" at once instead of waiting for a writer.
    program.call("script-dialogs", {{"answers", json::array({nullptr})}});
    std::string placeholder;
    std::string seen = outcome(writer, [&] { program.call("menu-activate", {{"item", id}}); }, &placeholder);
    // Copy changes nothing a window shows: the paste after it shows what it took.
    if (id == "copy" && seen.empty()) {
      seen = outcome(writer, [&] {
        program.eval("document.querySelector('.paneroot .play-editor .pl-action:last-of-type'); return true;");
        program.call("menu-activate", {{"item", "paste"}});
      }, &placeholder);
    }
    judge(menu + " › " + id, seen, placeholder);
    if (std::getenv("VORLANDINE_WALK_VERBOSE")) {
      std::fprintf(stderr, "walk: %s -> %s\n", id.c_str(), seen.c_str());
      writer.screenshot("walk-item-" + id);
    }
    if (id == "shortcuts" || id == "settings") writer.screenshot("walk-" + id);
    close_layers(writer);
    // Back to the script, the caret in it, for the next item.
    if (id.rfind("view-", 0) == 0 || id == "history" || id == "split-row" || id == "split-col" || id == "close-pane") {
      program.call("menu-activate", {{"item", "view-script"}});
    }
    if (id == "split-row" || id == "split-col") program.call("menu-activate", {{"item", "close-pane"}});
    if (id == "toggle-binder" || id == "toggle-inspector" || id == "toggle-comments") program.call("menu-activate", {{"item", id}});
    if (program.eval("return !!document.querySelector('.paneroot .play-editor .pl-action');").get<bool>() &&
        program.eval("return document.activeElement?.classList.contains('play-editor') ?? false;").get<bool>() == false)
      writer.click_end_of_last(".paneroot .play-editor .pl-action");
  };
  for (const auto& [id, menu] : items)
    if (std::find(last.begin(), last.end(), id) == last.end()) walk_item(id, menu);

  // Every toolbar button; the view already shown is chosen, and choosing it again changes nothing.
  const json buttons = program.eval(
      "return [...document.querySelectorAll('.app-shell__top button')].filter((b) => !b.disabled && b.getAttribute('aria-selected') !== 'true')"
      ".map((b) => b.getAttribute('aria-label') || b.textContent.trim());");
  for (const auto& b : buttons) {
    const std::string label = b.get<std::string>();
    if (label.empty()) continue;
    std::string placeholder;
    const std::string seen = outcome(writer, [&] {
      writer.click_where_text(".app-shell__top button", label) ||
          writer.click("[aria-label=" + json(label).dump() + "]");
    }, &placeholder);
    judge("toolbar › " + label, seen, placeholder);
    close_layers(writer);
  }

  // Every entry of the document menu, the menu opened afresh for each.
  const std::string kOpenDocument = "document.querySelector('.app-shell__top button[aria-haspopup=\"menu\"]')?.click(); return true;";
  program.eval(kOpenDocument);
  ASSERT_TRUE(writer.wait_for("document.querySelector('[role=\"menu\"][aria-label=\"Document\"]')"));
  const json entries = program.eval(
      "return [...document.querySelectorAll('[role=\"menu\"][aria-label=\"Document\"] [role^=\"menuitem\"]')].filter((e) => e.getAttribute('aria-disabled') !== 'true').map((e) => e.textContent.trim());");
  close_layers(writer);
  for (const auto& e : entries) {
    const std::string label = e.get<std::string>();
    if (label.rfind("All Plays", 0) == 0) continue;  // the menu bar's All Plays above is the same action
    program.eval(kOpenDocument);
    ASSERT_TRUE(writer.wait_for("document.querySelector('[role=\"menu\"][aria-label=\"Document\"]')"));
    program.call("script-dialogs", {{"answers", json::array({nullptr})}});
    std::string placeholder;
    const std::string seen = outcome(writer, [&] {
      writer.click_where_text("[role=\"menu\"][aria-label=\"Document\"] [role^=\"menuitem\"]", label);
    }, &placeholder);
    judge("document menu › " + label, seen, placeholder);
    close_layers(writer);
  }

  // Leaving the play and a new play, last: they end what the rest stands on. Quitting is the
  // quit protocol's own tests'.
  for (const auto& [id, menu] : items)
    if (id != "quit" && std::find(last.begin(), last.end(), id) != last.end()) walk_item(id, menu);

  for (const auto& e : elsewhere) std::fprintf(stderr, "owned elsewhere, still a placeholder: %s\n", e.c_str());
  EXPECT_TRUE(placeholders.empty()) << ::testing::PrintToString(placeholders);
  EXPECT_TRUE(g_other_system.empty()) << "another system's words: " << ::testing::PrintToString(g_other_system);
  EXPECT_TRUE(nothing.empty()) << "items that did nothing: " << ::testing::PrintToString(nothing);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
