// Settings in the real window: a launch that walks back into the play the writer left, a choice
// made in the sheet that is in settings.json at once and still there after a restart, the desk
// colour reaching the window's own colour, and the folder access notice. Real keys and clicks
// through the X server.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::string kScript = ".paneroot .play-editor .pl-action";
const std::string kLaunching = "document.querySelector('.launch-screen')";
const std::string kPlaysScreen = "document.querySelector('[data-testid=\"plays-summary\"]')";

std::string tab_chosen(const std::string& id) {
  return "document.querySelector('#settings-tab-" + id + "')?.getAttribute('aria-selected') === 'true' && document.activeElement?.id === 'settings-tab-" + id + "'";
}

struct SettingsWindow : FreshHome {
  SettingsWindow() : FreshHome("settings-window") {}
  fs::path settings_json = home / "data/org.kestry.vorlandine/settings.json";

  json stored() const {
    json j = json::parse(read_text(settings_json), nullptr, false);
    return j.is_discarded() ? json::object() : j;
  }
  // Waits for settings.json to hold `key` with `value` (a setting is written as soon as it is chosen).
  bool stored_soon(const std::string& key, const json& value, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      json j = stored();
      if (j.contains(key) && j[key] == value) return true;
    }
    return false;
  }
};

void quit(RunningProgram& program) {
  program.call("close");
  ASSERT_EQ(program.wait_exit_code(std::chrono::seconds(20)), 0) << program.stderr_text();
}

// Opens Settings with the keyboard, as a writer would: Ctrl+, in the window.
bool open_settings(WriterAtWindow& writer) {
  // The window takes the keyboard where a click changes nothing: the status bar's blank middle.
  if (!writer.click(".app-shell__foot .statusbar__spacer, .app-shell__foot")) return false;
  writer.chord({XK_Control_L}, XK_comma);
  return writer.wait_for("document.querySelector('[role=\"tablist\"][aria-label=\"Settings sections\"]')");
}

TEST_F(SettingsWindow, ALaunchWalksBackIntoTheLastPlayAndStopsOnThePlaysScreenWhenAskedTo) {
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    ASSERT_EQ(writer.make_play("Low Tide"), "");
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && !stored().contains("lastPlay");)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(stored().contains("lastPlay")) << stored();
    quit(program);
  }
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    // Straight back into the play, the launch screen standing until it is there.
    const bool walked = writer.wait_for("document.querySelector('" + kScript + "') && !" + kLaunching, std::chrono::seconds(30));
    writer.screenshot("launch-walked-back");
    ASSERT_TRUE(walked) << "the launch did not walk back into the play";
    EXPECT_TRUE(writer.wait_for("document.querySelector('.app-shell__top')?.textContent.includes('Low Tide')"));

    // "When Vorlandine opens": the Plays screen, written the moment it is chosen.
    ASSERT_TRUE(open_settings(writer));
    ASSERT_TRUE(writer.wait_for(tab_chosen("general")));
    ASSERT_TRUE(writer.click("[aria-label^=\"Show when Vorlandine opens\"]"));
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('[role=\"menuitemradio\"]')].some((m) => m.textContent.includes('The Plays screen'))"));
    ASSERT_TRUE(writer.click_where_text("[role=\"menuitemradio\"]", "The Plays screen"));
    EXPECT_TRUE(stored_soon("openAtLaunch", "plays")) << stored();

    // Writing › the scene strip, off: the strip under the script goes with it.
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[role=\"menuitemradio\"]')"));
    EXPECT_TRUE(writer.wait_for("document.querySelector('.rts')")) << "no scene strip to begin with";
    ASSERT_TRUE(writer.click("#settings-tab-writing"));
    ASSERT_TRUE(writer.wait_for(tab_chosen("writing")));
    ASSERT_TRUE(writer.click("[role=\"switch\"][aria-label=\"Show scene navigation strip\"]"));
    EXPECT_TRUE(stored_soon("runningTimeStrip", false)) << stored();
    EXPECT_TRUE(writer.wait_for("!document.querySelector('.rts')", std::chrono::seconds(5))) << "the strip stayed";
    writer.press(XK_Escape);
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[aria-label=\"Settings sections\"]')"));
    quit(program);
  }
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    ASSERT_TRUE(writer.wait_for(kPlaysScreen + " && !" + kLaunching, std::chrono::seconds(30))) << "the launch did not stop on the Plays screen";
    EXPECT_FALSE(writer.wait_for("document.querySelector('" + kScript + "')", std::chrono::seconds(2))) << "the launch walked into the play anyway";
    EXPECT_EQ(stored().value("openAtLaunch", ""), "plays");
  }
}

TEST_F(SettingsWindow, TheDeskColourReachesTheWindowAtOnceAndEverySectionIsShownInBoth) {
  const std::vector<std::string> sections = {"general", "appearance", "writing", "formats", "shortcuts", "help", "privacy", "updates", "about"};
  auto shoot_all = [&](WriterAtWindow& writer, const std::string& desk) {
    ASSERT_TRUE(writer.click("#settings-tab-general"));
    ASSERT_TRUE(writer.wait_for(tab_chosen("general")));
    for (size_t i = 0; i < sections.size(); ++i) {
      if (i > 0) writer.press(XK_Down);
      ASSERT_TRUE(writer.wait_for(tab_chosen(sections[i]))) << sections[i];
      EXPECT_FALSE(writer.wait_for("document.querySelector('#settings-panel')?.textContent.includes('arrive with')", std::chrono::milliseconds(200)));
      writer.screenshot("settings-" + sections[i] + "-" + desk);
      // Nothing in a section speaks of another system: the text, and the names controls are spoken by.
      EXPECT_EQ(writer.program().eval(R"JS(
        const words = /Windows|File Explorer|Recycle Bin|\bPCs?\b|\bMacs?\b|macOS|Finder|Microsoft|Control-click/;
        const panel = document.querySelector('#settings-panel')?.closest('[role="dialog"]') ?? document.body;
        const said = [panel.innerText];
        for (const e of panel.querySelectorAll('[aria-label], [title], [placeholder]'))
          said.push(e.getAttribute('aria-label') ?? '', e.getAttribute('title') ?? '', e.getAttribute('placeholder') ?? '');
        for (const line of said.join('\n').split('\n')) if (words.test(line)) return line.trim().slice(0, 160);
        return '';
      )JS"), "") << sections[i];
    }
  };
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    program.call("resize", {{"width", 1100}, {"height", 760}});
    WriterAtWindow writer(program, x);
    ASSERT_EQ(writer.make_play("Salt Road"), "");
    json before = program.call("window-colours");
    EXPECT_EQ(before.value("window", ""), "#dcd2c0") << before;

    ASSERT_TRUE(open_settings(writer));
    shoot_all(writer, "light");

    // Appearance › Dark, by the keyboard: the popup opens on Down and a row is chosen with Return.
    ASSERT_TRUE(writer.click("#settings-tab-appearance"));
    ASSERT_TRUE(writer.wait_for(tab_chosen("appearance")));
    ASSERT_TRUE(writer.click("[aria-label^=\"Appearance:\"]"));
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('[role=\"menuitemradio\"]')].some((m) => m.textContent === 'Dark')"));
    ASSERT_TRUE(writer.click_where_text("[role=\"menuitemradio\"]", "Dark"));
    const auto chosen = Clock::now();
    ASSERT_TRUE(stored_soon("appearance", "dark")) << stored();
    json after;
    for (auto end = chosen + std::chrono::seconds(20); Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      after = program.call("window-colours");
      if (after.value("window", "") == "#191714" && after.value("page", "") == "#191714") break;
    }
    EXPECT_EQ(after.value("window", ""), "#191714") << after;
    EXPECT_EQ(after.value("page", ""), "#191714") << after;
    EXPECT_TRUE(writer.wait_for("document.documentElement.getAttribute('data-theme') === 'dark'", std::chrono::seconds(2)));
    shoot_all(writer, "dark");

    // A dictionary word taught and one removed, through the real keys.
    ASSERT_TRUE(writer.click("#settings-tab-writing"));
    ASSERT_TRUE(writer.wait_for(tab_chosen("writing") + " && document.querySelector('[aria-label=\"Word or name to add\"]')"));
    ASSERT_TRUE(writer.click("[aria-label=\"Word or name to add\"]"));
    writer.type("Mara");
    writer.press(XK_Return);
    writer.type("Tolvan");
    writer.press(XK_Return);
    ASSERT_TRUE(stored_soon("learnedWords", json::array({"Mara", "Tolvan"}))) << stored();
    ASSERT_TRUE(writer.click("[aria-label=\"Remove \u201cMara\u201d\"]"));
    EXPECT_TRUE(stored_soon("learnedWords", json::array({"Tolvan"}))) << stored();
    writer.press(XK_Escape);
    quit(program);
  }
  {
    // After a restart the choices stand, and the window is dark from its first frame.
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    json first = program.call("window-colours");
    EXPECT_EQ(first.value("window", ""), "#191714") << first;
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    ASSERT_TRUE(writer.wait_for("document.documentElement.getAttribute('data-theme') === 'dark'"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('" + kScript + "') && !" + kLaunching, std::chrono::seconds(30)));
    ASSERT_TRUE(open_settings(writer));
    ASSERT_TRUE(writer.click("#settings-tab-writing"));
    ASSERT_TRUE(writer.wait_for(tab_chosen("writing")));
    EXPECT_TRUE(writer.wait_for("document.querySelector('[aria-label=\"Added words\"]')?.textContent === 'Tolvan'"));
    EXPECT_EQ(stored().value("appearance", ""), "dark");
  }
}

TEST_F(SettingsWindow, TheFolderAccessNoticeShowsWhenAccessCannotBeKeptAndTryAgainClearsIt) {
  // The usage-report notice of a first folder would take the toast's place; it was told before.
  fs::create_directories(settings_json.parent_path());
  std::ofstream(settings_json) << R"({"privacyNoticeSeen": true})";
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  // settings.json takes no write: the folder chosen next cannot be kept for the next launch.
  ASSERT_TRUE(program.call("refuse-writes", {{"under", json::array({settings_json.string()})}, {"code", EACCES}}).value("ok", false));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"door-documents\"]')"));
  ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Keep Folder Access…')")) << "no notice";
  writer.screenshot("folder-access-toast");
  ASSERT_TRUE(writer.click_button("Keep Folder Access…"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[role=\"dialog\"]')?.textContent.includes('Vorlandine needs permission to reopen your Plays folder next time.')"));
  writer.screenshot("folder-access-sheet");

  // Still refused: the sheet stays and says why.
  ASSERT_TRUE(writer.click_button("Try Again"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('#folder-access-failure')?.textContent.length > 0")) << "a refused retry said nothing";
  EXPECT_FALSE(stored().contains("lastVault"));

  ASSERT_TRUE(program.call("refuse-writes", {{"under", json::array()}}).value("ok", false));
  ASSERT_TRUE(writer.click_button("Try Again"));
  ASSERT_TRUE(writer.wait_for("!document.querySelector('#folder-access-failure')")) << "the sheet stayed";
  EXPECT_TRUE(writer.wait_for("document.body.textContent.includes('Folder access saved')"));
  EXPECT_TRUE(stored().contains("lastVault")) << stored();
}

// A ticked box unticks from a click on its tick, the middle of the box, and ticks again the same
// way: Feedback's "Include technical details", which decides what is sent.
TEST_F(SettingsWindow, ATickedBoxUnticksFromAClickOnItsTick) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("Low Tide"), "");
  ASSERT_TRUE(writer.click_button("Feedback"));
  const std::string box = "document.querySelector('[role=\"checkbox\"][aria-describedby=\"feedback-details-hint\"]')";
  ASSERT_TRUE(writer.wait_for(box + " && !" + box + ".disabled", std::chrono::seconds(20))) << "the details never came";
  const auto ticked = [&] { return program.eval("return " + box + ".getAttribute('aria-checked');").get<std::string>(); };
  const std::string first = ticked();
  const std::string other = first == "true" ? "false" : "true";
  for (const std::string& want : {other, first}) {
    ASSERT_TRUE(writer.click_on(box)) << "no box";
    ASSERT_TRUE(writer.wait_for(box + ".getAttribute('aria-checked') === '" + want + "'")) << "one click at the tick's middle left it " << ticked();
  }
  writer.screenshot("feedback-tick");
}

// At the largest text size every control of the toolbar is still the writer's to press: the play's
// name opens its menu, and no view's button lies over it.
TEST_F(SettingsWindow, AtTheLargestTextSizeThePlaysNameStillOpensItsMenu) {
  fs::create_directories(settings_json.parent_path());
  std::ofstream(settings_json) << R"({"interfaceTextSize":200})";
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("The Long Winter at Harrow Lane"), "");
  // Every toolbar control is on screen, the topmost thing at its own middle.
  const std::string reachable =
      "[...document.querySelectorAll('.toolbar button')].every((b) => { const r = b.getBoundingClientRect();"
      " if (r.width === 0) return true; const x = r.left + r.width / 2, y = r.top + r.height / 2;"
      " return x >= 0 && x <= innerWidth && b.contains(document.elementFromPoint(x, y)); })";
  const bool all = writer.wait_for(reachable, std::chrono::seconds(10));
  writer.screenshot("toolbar-200");
  EXPECT_TRUE(all) << program.eval("return [...document.querySelectorAll('.toolbar button')].map((b) => { const r = b.getBoundingClientRect(); const x = r.left + r.width / 2, y = r.top + r.height / 2; return (b.getAttribute('aria-label') || b.textContent) + ':' + b.contains(document.elementFromPoint(x, y)); });").dump();
  ASSERT_TRUE(writer.click(".toolbar__title"));
  EXPECT_TRUE(writer.wait_for("!!document.querySelector('[role=\"menu\"]')")) << "the play's menu did not open";
}

}  // namespace
}  // namespace vorlandine::testing_desktop
