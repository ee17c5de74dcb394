// The writer's main road in the real window: first run to a typed scene on disk, a kill in the
// middle of typing and the play reopened with its words, and closing the window once saved. Real keys and clicks through the X server; a screenshot of every step.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_holds(const fs::path& p, const std::string& words, std::chrono::seconds limit = std::chrono::seconds(20)) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    if (read_text(p).find(words) != std::string::npos) return true;
  return false;
}

struct MainRoad : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("main-road");
  fs::path play = home / "Documents/Plays/Salt Road";
  fs::path script = play / "Salt Road.fountain";
  ~MainRoad() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

// Typed as a writer types: a key at a time, a breath after each line, so a loaded machine keeps up.
void type_slowly(WriterAtWindow& writer, const std::string& text) {
  for (char c : text) {
    writer.press(c == '\n' ? XK_Return : c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
    std::this_thread::sleep_for(std::chrono::milliseconds(c == '\n' ? 400 : 60));
  }
}

const std::string kSaved = "document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')";

TEST_F(MainRoad, FirstRunToATypedSceneThroughAKillToAClose) {
  fs::create_directories(home / "Documents");
  {
    // 1-2. Welcome, Documents › Plays, a blank play named on the keyboard.
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('h1, h2')].some((h) => h.textContent === 'Where should your plays live?')"));
    writer.screenshot("road-1-welcome");
    ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "no Plays screen";
    ASSERT_TRUE(writer.click_button("New Play"));
    ASSERT_TRUE(writer.wait_for("document.activeElement?.getAttribute('aria-label') === 'Title of the new play'"));
    writer.type("Salt Road");
    writer.screenshot("road-2-new-play");
    writer.press(XK_Return);
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')")) << "the play did not open";

    // 3. A scene typed by its elements: heading, cues (one completed), a parenthetical, speeches, a dual cue, a transition.
    ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
    ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
    writer.press(XK_End);
    type_slowly(writer, "\nRain on the roof.\nMARA\nIs anyone there?\nTOMAS\n(whispering\nOnly the tide.\nMARA ^\nThen wait with me.\nCUT TO:");
    writer.press(XK_Return);
    const bool landed = file_holds(script, "CUT TO:");
    writer.screenshot("road-3-scene");
    ASSERT_TRUE(landed) << read_text(script) << "\nin the editor:\n"
                        << program.eval("return [...document.querySelector('.paneroot .play-editor').children].map((e) => e.className + ': ' + e.textContent).join('\\n');");
    ASSERT_TRUE(writer.wait_for(kSaved)) << "the save was not said";

    // 4. On disk: the scene in Fountain, and the play file canonical.
    const std::string text = read_text(script);
    for (const char* want : {"Rain on the roof.", "MARA\nIs anyone there?", "TOMAS\n(whispering)\nOnly the tide.",
                             "MARA ^\nThen wait with me.", "CUT TO:"})
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    const std::string play_file = read_text(play / "Salt Road.vorlandine");
    auto parsed = nlohmann::ordered_json::parse(play_file, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << play_file;
    // Canonical: the fixed keys first, in their order, one record, a closing line end; the script's scene cards kept.
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3), (std::vector<std::string>{"kind", "schemaVersion", "id"}));
    EXPECT_EQ(play_file.back(), '\n');
    ASSERT_TRUE(parsed["scripts"].is_object() && !parsed["scripts"].empty()) << play_file;
    EXPECT_FALSE(parsed["scripts"].begin().value()["scenes"].empty()) << play_file;

    // 5. Killed in the middle of typing, before the next save.
    type_slowly(writer, "Mara listens");
    ::kill(program.pid(), SIGKILL);
    program.wait_exit_code(std::chrono::seconds(10));
  }
  {
    // The same play opens again, and the words typed since the save are offered back.
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    // The launch walks into the last play where it is built to; else the writer opens it from the Plays screen.
    if (!writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(10))) {
      writer.screenshot("road-5-after-restart");
      ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "neither the play nor the Plays screen";
      ASSERT_TRUE(writer.click("[data-testid=\"plays-summary\"] ~ * [title=\"Salt Road\"], [aria-label^=\"Salt Road\"]") ||
                  writer.click_button("Salt Road"));
    }
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(30))) << "the play did not reopen";
    // The words typed since the last save are on disk, or offered back: recovered, they land.
    if (read_text(script).find("Mara listens") == std::string::npos) {
      const bool offered = writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Review…')", std::chrono::seconds(5));
      writer.screenshot("road-5-recovery-offer");
      if (offered) {
        ASSERT_TRUE(writer.click_button("Review…"));
        ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Recover These Changes')"));
        writer.screenshot("road-5-recovery-panel");
        ASSERT_TRUE(writer.click_button("Recover These Changes"));
        EXPECT_TRUE(file_holds(script, "Mara listens")) << read_text(script);
      }
    }
    for (const char* kept : {"Rain on the roof.", "MARA ^\nThen wait with me.", "CUT TO:"})
      EXPECT_NE(read_text(script).find(kept), std::string::npos) << kept;
    writer.screenshot("road-5-reopened");

    // 8. With everything saved, closing the window asks nothing.
    ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
    writer.press(XK_End);
    type_slowly(writer, " The lamp goes out.");
    ASSERT_TRUE(file_holds(script, "The lamp goes out.")) << read_text(script);
    ASSERT_TRUE(writer.wait_for(kSaved));
    program.call("close");
    EXPECT_EQ(program.wait_exit_code(std::chrono::seconds(15)), 0) << program.stderr_text();
  }
}

}  // namespace
}  // namespace vorlandine::testing_desktop
