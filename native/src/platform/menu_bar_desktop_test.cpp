// The native menu bar in the real window under a private X server: its menus, its items
// reaching the page, Exit through the quit protocol, and the page's keys still the page's.
#include <gtest/gtest.h>

#include "../../tests/desktop_harness.hpp"

namespace vorlandine::testing_desktop {
namespace {

// Goes up two levels from the executable: /b/bin/app gives /b.
fs::path build_dir() { return fs::path(VORLANDINE_EXE).parent_path().parent_path(); }

// Each test gets its own X server and home folder, so no settings or windows carry over. The tests
// hold the program in a local variable, so it is gone before the destructor removes its home. The
// error_code form keeps a failed removal from throwing out of the destructor.
struct MenuBarDesktop : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("menubar");
  ~MenuBarDesktop() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  // Throws instead of using ASSERT, which needs a function returning void. The exception fails the
  // test and carries the program's stderr.
  std::unique_ptr<RunningProgram> start() {
    auto p = std::make_unique<RunningProgram>(x, home, RunningProgram::Options{});
    if (!p->connect()) throw std::runtime_error("the program never reached its driver: " + p->stderr_text());
    if (!p->wait_painted()) throw std::runtime_error("the page never painted: " + p->stderr_text());
    return p;
  }
};

// Flattens a menu to one string per row: a dash for a separator, otherwise the label, with a tab
// and the shortcut when there is one.
std::vector<std::string> labels(const json& menu) {
  std::vector<std::string> out;
  for (const auto& i : menu["items"])
    out.push_back(i.value("separator", false) ? "—" : i["label"].get<std::string>() + (i["shortcut"] == "" ? "" : "\t" + i["shortcut"].get<std::string>()));
  return out;
}

TEST_F(MenuBarDesktop, MenusInOrderTheirItemsReachThePageAndExitAsksThePage) {
  auto p = start();
  json shown = p->call("menu");
  ASSERT_TRUE(shown["ok"].get<bool>());
  // Shortcuts are labels only: no accelerator takes a key from the page.
  EXPECT_EQ(shown["accel_groups"], 0);
  std::vector<std::string> titles;
  for (const auto& m : shown["menus"]) titles.push_back(m["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"_File", "_Edit", "_Script", "_View", "_Play", "_Help"}));
  auto file = labels(shown["menus"][0]);
  // Keeps end() - 4 in range below. Only the last four rows are compared in full, so rows may be
  // added higher up without breaking this test.
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(file.end() - 4, file.end()),
            (std::vector<std::string>{"—", "Settings…\tCtrl+,", "—", "_Quit"}));
  EXPECT_NE(std::find(file.begin(), file.end(), "Reveal in Files"), file.end());
  EXPECT_NE(std::find(file.begin(), file.end(), "Save\tCtrl+S"), file.end());

  // The listener is awaited before the first activation; an action sent earlier would be missing
  // from the list.
  p->eval(R"JS(
    window.__menu = [];
    await window.__VORLANDINE_NATIVE__.listen('menu://action', (id) => window.__menu.push(id));
  )JS");
  for (const char* id : {"view-corkboard", "undo", "about"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(p->call("menu-activate", {{"item", id}})["ok"].get<bool>());
    auto e = p->wait_event("menu://action", std::chrono::seconds(10));
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["payload"], id);
  }
  // The loop saw each event at the driver; this checks the page's own listener. After a short wait
  // for late arrivals, the exact list also shows a duplicate or a wrong order.
  EXPECT_EQ(p->eval("await new Promise((r) => setTimeout(r, 100)); return window.__menu;"),
            json::parse(R"(["view-corkboard","undo","about"])"));

  // An open menu, for people to look at.
  ASSERT_TRUE(p->call("menu-open", {{"index", 0}})["ok"].get<bool>());
  // Gives the menu time to be drawn before the screen is captured.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::create_directories(build_dir() / "screenshots");
  EXPECT_TRUE(p->call("screenshot", {{"path", (build_dir() / "screenshots" / "menu-bar-open.png").string()}, {"screen", true}})["ok"]
                  .get<bool>());
  p->call("menu-open", {{"index", -1}});

  // Exit is not sent as an action: it asks the page through the quit protocol, and a page
  // holding nothing lets the program go.
  p->send("menu-activate", {{"item", "quit"}});
  // The request event shows that the page was asked first, and exit code 0 that the program then
  // ended by itself.
  ASSERT_TRUE(p->wait_event("app://quit-requested", std::chrono::seconds(10)));
  EXPECT_EQ(p->wait_exit_code(std::chrono::seconds(20)), 0);
}

TEST_F(MenuBarDesktop, ThePagesKeysReachThePageWithTheMenuBarPresent) {
  auto p = start();
  // The capture phase on window sees a key before handlers deeper in the page can stop it. The
  // body needs a tabIndex to take focus, so that keys go to the page.
  p->eval(R"JS(
    window.__keys = [];
    window.addEventListener('keydown', (e) => {
      const mods = (e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '') + (e.altKey ? 'Alt+' : '');
      window.__keys.push(mods + e.key);
    }, true);
    document.body.tabIndex = -1;
    document.body.focus();
  )JS");
  struct Key {
    const char* name;
    bool ctrl, shift;
    const char* seen;
  };
  // These are keys that the native side could plausibly keep: Ctrl+S is shown in the File menu,
  // and GTK itself has uses for F10 and Ctrl+Tab.
  for (const Key& k : {Key{"s", true, false, "Ctrl+s"}, Key{"z", true, false, "Ctrl+z"}, Key{"F10", false, true, "Shift+F10"},
                       Key{"Tab", true, false, "Ctrl+Tab"}}) {
    SCOPED_TRACE(k.seen);
    ASSERT_TRUE(p->call("key", {{"key", k.name}, {"ctrl", k.ctrl}, {"shift", k.shift}})["ok"].get<bool>());
    json seen;
    // Polls up to 40 times at 50 ms, about two seconds, because the key reaches the page
    // asynchronously. The list keeps growing, but the four combinations differ, so an earlier
    // press cannot satisfy a later case.
    for (int i = 0; i < 40; ++i) {
      seen = p->eval("await new Promise((r) => setTimeout(r, 50)); return window.__keys;");
      if (std::find(seen.begin(), seen.end(), json(k.seen)) != seen.end()) break;
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), json(k.seen)), seen.end()) << seen.dump();
  }
}

}  // namespace
}  // namespace vorlandine::testing_desktop
